#include "gui/widgets/config/guiCallBacks.h"

guiCallBacks& guiCallBacks::instance() {
    static guiCallBacks callBacks;
    return callBacks;
}
