#pragma once
// The base of every report step, with its options under the sequence's
// element prefix and its "step.name", and the record that carries one
// produced file from a data step to the targets.
#include "debugging/errRet.h"

#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

namespace enc {
class encoding_t;
}
namespace kvOptions {
class kvOptDescriptors;
class kvOptionsLinkedCollection;
class kvOptionDescriptor;
} // namespace kvOptions

namespace reports {

class reportContext;
class reportSequence;

// One produced file as the targets receive it.
struct targetData_t {
    std::string fileName;            // a name, no folder
    std::iostream* stream = nullptr; // not owned; may be null
    std::vector<char> bytes;         // used when stream is null
    std::string formatId;
};

class stepBase {
public:
    static constexpr const char* trContext = "reports::stepBase";
    static constexpr const char* nameKey = "step.name";
    static constexpr const char* encodingKey = "encoding";

    stepBase(const std::string& uid, reportSequence& sequence);
    virtual ~stepBase();
    stepBase(const stepBase&) = delete;
    stepBase& operator=(const stepBase&) = delete;

    virtual errRet execute(reportContext& context);
    virtual bool opensTarget() const { return false; }
    virtual bool stopOnError() const { return true; }

    const std::string& uid() const { return uid_; }
    reportSequence& sequence() const { return *sequence_; }
    std::shared_ptr<kvOptions::kvOptionsLinkedCollection> options() const { return options_; }
    std::shared_ptr<kvOptions::kvOptDescriptors> configs();
    // The coder of the "encoding" option; null for "utf8" and unknown names.
    const enc::encoding_t* textCoder() const;

protected:
    // The writer's own error text goes to the log; the run shows the step's.
    void logFormatFailure(const std::string& formatId, const std::string& error) const;
    // Declares the "encoding" option of a step (choices: the registered coders).
    void declareEncoding(const char* ownerClass, const char* caption, int32_t order);

private:
    std::string uid_;
    reportSequence* sequence_;
    std::shared_ptr<kvOptions::kvOptionsLinkedCollection> options_;
    std::shared_ptr<kvOptions::kvOptDescriptors> descriptors_;
};

} // namespace reports
