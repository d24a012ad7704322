#pragma once
// A script that stayed inside one call past its limit and its grace ended
// the program: it is set aside by a mark in the marks folder, named by a
// digest of the script's text, so that the same text does not run again
// until the mark is removed (on the script's option page) while a changed
// script runs at once. The mark's first line names the script as it was when
// it got stuck.
#include <string>

namespace luascript {

// The mark's name of a text: its MD5 digest in hexadecimal and ".setaside".
std::string setAsideMarkName(const std::string& text);
// "<folder><mark name>"; the folder ends with its separator. Empty when the folder is.
std::string setAsideMarkPath(const std::string& folder, const std::string& text);
// What a mark holds: the script's name and a line saying how to bring it back.
std::string setAsideMarkText(const std::string& name);

// Whether the text is set aside in the folder (false for an empty folder).
bool isSetAside(const std::string& folder, const std::string& text);
// The name the text's mark gives; empty when there is none.
std::string setAsideName(const std::string& folder, const std::string& text);
// Removes the text's mark; true when there was one and it is gone.
bool removeSetAsideMark(const std::string& folder, const std::string& text);

} // namespace luascript
