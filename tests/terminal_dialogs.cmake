# Tests of the terminal dialogs.
