int placeholder_corpus;
