int placeholder_forms;
