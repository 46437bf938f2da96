// The few Scintilla messages the stand-in editor and the tests use to look at a view.
#pragma once

namespace standin {

// Message numbers are part of Scintilla's binary interface. They travel as plain window messages,
// so a wrong value still compiles and asks the view for something else.
inline constexpr unsigned SCI_GETLENGTH = 2006;
inline constexpr unsigned SCI_GOTOPOS = 2025;
inline constexpr unsigned SCI_GETCURRENTPOS = 2008;
inline constexpr unsigned SCI_GETANCHOR = 2009;
inline constexpr unsigned SCI_SETEOLMODE = 2031;
inline constexpr unsigned SCI_GETSELECTIONSTART = 2143;
inline constexpr unsigned SCI_GETSELECTIONEND = 2145;
inline constexpr unsigned SCI_GETFIRSTVISIBLELINE = 2152;
inline constexpr unsigned SCI_SETSEL = 2160;
inline constexpr unsigned SCI_LINEFROMPOSITION = 2166;
inline constexpr unsigned SCI_LINESONSCREEN = 2370;
inline constexpr unsigned SCI_SETTEXT = 2181;
inline constexpr unsigned SCI_GETTEXT = 2182;
inline constexpr unsigned SCI_EMPTYUNDOBUFFER = 2175;
inline constexpr unsigned SCI_SETREADONLY = 2171;
inline constexpr unsigned SCI_SETUSETABS = 2124;
inline constexpr unsigned SCI_SETTABWIDTH = 2036;
inline constexpr unsigned SCI_APPENDTEXT = 2282;
inline constexpr unsigned SCI_GETDOCPOINTER = 2357;
// The view drops its reference to the old document and takes one on the new, so a document meant
// to survive the switch needs a reference of its own.
inline constexpr unsigned SCI_SETDOCPOINTER = 2358;
inline constexpr unsigned SCI_SELECTIONISRECTANGLE = 2372;
// A new document starts with one reference owned by the caller, given back with
// SCI_RELEASEDOCUMENT.
inline constexpr unsigned SCI_CREATEDOCUMENT = 2375;
inline constexpr unsigned SCI_ADDREFDOCUMENT = 2376;
inline constexpr unsigned SCI_RELEASEDOCUMENT = 2377;
inline constexpr unsigned SCI_SETADDITIONALSELECTIONTYPING = 2565;
inline constexpr unsigned SCI_GETSELECTIONS = 2570;
inline constexpr unsigned SCI_GETMAINSELECTION = 2575;
// Virtual space is the distance past the end of a line; here it is set for one selection, numbered
// from 0.
inline constexpr unsigned SCI_SETSELECTIONNCARETVIRTUALSPACE = 2580;
inline constexpr unsigned SCI_SETSELECTIONNANCHORVIRTUALSPACE = 2582;
inline constexpr unsigned SCI_SETRECTANGULARSELECTIONCARET = 2588;
inline constexpr unsigned SCI_SETRECTANGULARSELECTIONANCHOR = 2590;
inline constexpr unsigned SCI_SETRECTANGULARSELECTIONCARETVIRTUALSPACE = 2592;
inline constexpr unsigned SCI_SETRECTANGULARSELECTIONANCHORVIRTUALSPACE = 2594;
inline constexpr unsigned SCI_SETVIRTUALSPACEOPTIONS = 2596;
inline constexpr unsigned SCI_SETMULTIPASTE = 2614;

// Bit flags for SCI_SETVIRTUALSPACEOPTIONS, so 1 | 2 = 3 turns on both.
inline constexpr int SCVS_RECTANGULARSELECTION = 1;
inline constexpr int SCVS_USERACCESSIBLE = 2;
// For SCI_SETMULTIPASTE: pasted text goes into each selection, not just the main one.
inline constexpr int SC_MULTIPASTE_EACH = 1;

inline constexpr int SC_EOL_CRLF = 0;

}  // namespace standin
