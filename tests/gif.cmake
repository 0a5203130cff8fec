# Tests of the GIF block walker and its fuzz target.
