/*
 * Carries a script run's messages, variables, result text and outcome between threads, and finds
 * the line number in a Lua error message. Messages form a queue, oldest out first, while
 * variables, result and error are replaced whole and read as copies. Each of these groups has its
 * own mutex, so reading one does not wait for another. The script text is set without a lock and
 * so must be in place before the run's thread starts.
 */
#include "luascript/scriptDebugContext.h"

#include <limits>

namespace luascript {

void addVariable(std::vector<scriptDebugVar_t>& list, const std::string& name, const std::string& value) {
    list.push_back({name, value});
}

int32_t parseErrorLine(const std::string& message) {
    // The first "]:<digits>:" gives the line; a plain loop, since an error
    // text is the script's own and may be of any size.
    constexpr size_t maxDigits = 10;
    for (size_t at = message.find("]:"); at != std::string::npos; at = message.find("]:", at + 1)) {
        size_t end = at + 2;
        while (end < message.size() && message[end] >= '0' && message[end] <= '9')
            ++end;
        // Digits must be followed by a colon: "]:12" at the end of the text or "]:12x" is passed
        // over and the search goes on.
        if (end == at + 2 || end >= message.size() || message[end] != ':')
            continue;
        // Leading zeros don't count towards maxDigits: "]:0012:" gives 12. The last digit stays,
        // so "]:000:" gives 0.
        size_t first = at + 2;
        while (first + 1 < end && message[first] == '0')
            ++first;
        if (end - first > maxDigits)
            return 0;
        // Ten digits at most, so the sum fits 64 bits; 2147483648 is one past the 32-bit range and
        // gives 0.
        int64_t line = 0;
        for (size_t i = first; i < end; ++i)
            line = line * 10 + (message[i] - '0');
        return line > std::numeric_limits<int32_t>::max() ? 0 : static_cast<int32_t>(line);
    }
    return 0;
}

void scriptDebugContext::setScriptText(const std::string& text) {
    scriptText_ = text;
    scriptTextSet_ = true;
}

void scriptDebugContext::addMessage(int32_t level, const std::string& text) {
    std::lock_guard lock(msgMutex_);
    messages_.push_back({level, text});
}

bool scriptDebugContext::popMessage(scriptDebugMsg_t& message) {
    std::lock_guard lock(msgMutex_);
    if (messages_.empty())
        return false;
    message = std::move(messages_.front());
    messages_.pop_front();
    return true;
}

void scriptDebugContext::addObjectUsedMessage(const std::string& idText) {
    addMessage(dbgMsgSystem, "Script object used: " + idText);
}

void scriptDebugContext::setVariables(std::vector<scriptDebugVar_t>& variables) {
    // Declared outside the locked block, so the old list is freed after the mutex is released.
    std::vector<scriptDebugVar_t> previous;
    {
        std::lock_guard lock(varsMutex_);
        previous.swap(variables_);
        variables_.swap(variables);
    }
}

std::vector<scriptDebugVar_t> scriptDebugContext::getVariables() const {
    std::lock_guard lock(varsMutex_);
    return variables_;
}

void scriptDebugContext::setResultText(const std::string& text) {
    std::lock_guard lock(resultMutex_);
    resultText_ = text;
}

std::string scriptDebugContext::getResultText() const {
    std::lock_guard lock(resultMutex_);
    return resultText_;
}

void scriptDebugContext::setLastError(const errRet& result) {
    std::lock_guard lock(errorMutex_);
    lastError_ = result;
    lastErrorSet_.store(true);
}

errRet scriptDebugContext::getLastError() const {
    std::lock_guard lock(errorMutex_);
    return lastError_;
}

void scriptDebugContext::reportLastError() {
    // Held while addMessage takes msgMutex_: code holding msgMutex_ must not take errorMutex_, or
    // the two could deadlock.
    std::lock_guard lock(errorMutex_);
    if (lastError_.code == errRet::success) {
        addMessage(dbgMsgInfo, "Script run: success");
        return;
    }
    if (lastError_.records.empty()) {
        addMessage(dbgMsgError, "Script run: " + lastError_.description().text);
        return;
    }
    for (const errRet::record_t& record : lastError_.records) {
        std::string text = "Script run: " + record.text.text;
        if (record.line != 0)
            text += "[" + std::to_string(record.line) + "]";
        text += " : " + record.funName;
        addMessage(dbgMsgError, text);
    }
}

void scriptDebugContext::close() {
    std::lock_guard lock(closeMutex_);
    closed_ = true;
}

std::unique_lock<std::mutex> scriptDebugContext::lockIfOpen() {
    std::unique_lock lock(closeMutex_);
    // The returned lock owns no mutex, so callers must test it before going on; the local one is
    // released on return.
    if (closed_)
        return {};
    return lock;
}

} // namespace luascript
