/*
 * Holds the shared reply snapshot; static storage starts Count at zero.
 */
#include "core/print_list.h"

PrintListData PrintList;
