int placeholder_run;
