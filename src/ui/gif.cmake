# The GIF block walker (portable).
