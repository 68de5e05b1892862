// The channel list dialog in the 16-bit build: the same behaviour, with the double click's
// notification packed in lParam and the dialog's procedure instance.
#include "test_chanlist.cpp"
