// The enumerations of the tag library. Each has a fixed underlying type so that any integer a
// client or a file supplies can be cast to it and stored as it is.
#pragma once

enum CIDTAG : int {
    CIDTAG_TAG = 1,
    CIDTAG_PROPERTY = 2,
};

enum VORNTAG_STRTYPE : int {
    VORNTAG_STRTYPE_MBCS = 1,
    VORNTAG_STRTYPE_UTF8 = 2,
    VORNTAG_STRTYPE_UTF16 = 3,
};

enum VORNTAG_TAGMODE : int {
    VORNTAG_TAGMODE_TAG = 1,
    VORNTAG_TAGMODE_DECL = 2,
};

enum VORNTAG_CARIGTYPE : int {
    VORNTAG_CARIGTYPE_NONE = 0,
    VORNTAG_CARIGTYPE_CRLF = 1,
    VORNTAG_CARIGTYPE_LF = 2,
    VORNTAG_CARIGTYPE_CR = 3,
};
