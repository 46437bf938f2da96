// The few Scintilla messages the stand-in editor and the tests use to look at a view.
#pragma once

namespace standin {

inline constexpr unsigned SCI_GETLENGTH = 2006;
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

inline constexpr int SC_EOL_CRLF = 0;

}  // namespace standin
