// The enumerations of the tag library. Each has a fixed underlying type so that any integer a
// client or a file supplies can be cast to it and stored as it is.
#pragma once

// What VornTagCreateInstance makes: a tag node or a tree's settings object.
enum CIDTAG : int {
    CIDTAG_TAG = 1,
    CIDTAG_PROPERTY = 2,
};

// The encoding of a tree's file or string form (and of a CVornCodeStr text): the system code
// page (VornSetSystemCodePage), UTF-8, or UTF-16 (little-endian code units).
enum VORNTAG_STRTYPE : int {
    VORNTAG_STRTYPE_MBCS = 1,
    VORNTAG_STRTYPE_UTF8 = 2,
    VORNTAG_STRTYPE_UTF16 = 3,
};

// The kind of a node: an element <name ...>...</name>, or a declaration <?name ...?>.
enum VORNTAG_TAGMODE : int {
    VORNTAG_TAGMODE_TAG = 1,
    VORNTAG_TAGMODE_DECL = 2,
};

// The line end Write puts after each line.
enum VORNTAG_CARIGTYPE : int {
    VORNTAG_CARIGTYPE_NONE = 0,
    VORNTAG_CARIGTYPE_CRLF = 1,
    VORNTAG_CARIGTYPE_LF = 2,
    VORNTAG_CARIGTYPE_CR = 3,
};
