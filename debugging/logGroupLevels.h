#pragma once
// The log group levels live in the application's options as
// "logGroup.<code>", so an operator's choice survives a restart.
namespace kvOptions {
class optionsInterface;
}

// Sets every registered group to its stored level (the group's default when
// none is stored). False, changing nothing, without an options interface.
bool loadLogGroupLevels(kvOptions::optionsInterface* appOptions);

// Stores the current level of every registered group. False without an
// options interface.
bool saveLogGroupLevels(kvOptions::optionsInterface* appOptions);
