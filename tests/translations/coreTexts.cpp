/*
 * Collects the texts shown for one option descriptor set, each paired with its translation
 * context. The walk takes the set's title, then for each descriptor its page path, labels, choices
 * and table captions. Each text goes through addText, which drops those without a context or
 * without content. The result set is added to and not cleared, so one set can gather the texts of
 * several calls.
 */
#include "coreTexts.h"

#include "options/kvOptDescriptors.h"
#include "options/kvOptionDescriptor.h"
#include "options/tableDescriptorHandler.h"

#include <sstream>

namespace kvTest {

void addText(const std::string& context, const std::string& text, std::set<sourceText_t>& out) {
    // Being a set, out keeps a caption that several descriptors share under one context only once.
    if (!context.empty() && !text.empty())
        out.insert({context, text});
}

void addDescriptorSetTexts(kvOptions::kvOptDescriptors& set, const std::set<std::string>& dataTexts,
                           std::set<sourceText_t>& out) {
    const std::string setClass = set.ownerClass();
    const dt::trString title = set.title();
    addText(title.context, title.text, out);
    // Table handlers may take the set's lock themselves: walk a copy.
    const auto descriptors = set.snapshot();
    for (const auto& d : descriptors) {
        if (!d)
            continue;
        // A descriptor without an owner class of its own is translated in the context of its set.
        const std::string& owner = d->ownerClass().empty() ? setClass : d->ownerClass();
        // The tree shows each part of the page path.
        std::stringstream page(d->page());
        // "A/B" gives the two texts A and B. Empty parts, as from a leading slash, are dropped in
        // addText.
        for (std::string part; std::getline(page, part, '/');)
            addText(owner, part, out);
        addText(owner, d->groupTitle(), out);
        addText(owner, d->caption(), out);
        addText(owner, d->units(), out);
        addText(owner, d->actionCaption(), out);
        addText(owner, d->description(), out);
        for (size_t i = 0; i < d->choicesCount(); ++i) {
            std::string value, caption, context;
            d->getChoice(i, value, caption, context);
            // A choice may bring its own context; otherwise the descriptor's owner applies.
            if (dataTexts.count(caption) == 0)
                addText(context.empty() ? owner : context, caption, out);
        }
        if (const auto& table = d->tableHandler()) {
            for (int column = 0; column < table->getColumnsCount(); ++column) {
                const dt::trString caption = table->columnCaption(column);
                addText(caption.context, caption.text, out);
            }
            for (int action : {kvOptions::taAdd, kvOptions::taEdit, kvOptions::taMoveUp,
                               kvOptions::taMoveDown, kvOptions::taDelete}) {
                // Captions are taken just for the actions the descriptor's access mask allows.
                if ((d->accessMask() & action) == 0)
                    continue;
                const dt::trString caption = table->actionCaption(action);
                addText(caption.context, caption.text, out);
            }
        }
    }
}

} // namespace kvTest
