#pragma once
// Where the formats declare their options of one meteo session, and what they
// read to do it: the configuration tree, the session's uid (the options'
// owner and key prefix) and the translation of the defaults that are texts.
#include <string>

namespace kvOptions {
class configurationTree;
}

namespace kvApp {

class textMacroApp;

struct sessionOptionsTarget {
    kvOptions::configurationTree* configuration = nullptr; // null: nothing is declared
    std::string sessionUid;
    const textMacroApp* translator = nullptr; // null: defaults stay as written
};

} // namespace kvApp
