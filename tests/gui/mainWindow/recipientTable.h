#pragma once
// A set with an e-mail recipient table ("smtp-recipients") whose row editor
// comes from the configuration's table hook.
#include "gui/mainWindow/featureOptionHooks.h"
#include "mailSender/mailSender.h"
#include "options/kvOptDescriptors.h"
#include "options/kvOption.h"
#include "options/kvOptionDescriptor.h"
#include "options/kvOptionsHolder.h"
#include "options/kvOptionsLinkedCollection.h"
#include "options/tableDescriptorHandlerStd.h"

#include <memory>
#include <string>

namespace kvTest {

struct recipientTable {
    recipientTable() {
        set->setOwner(kvOptions::ownerInterface, "mailTest");
        descriptor = set->newDescriptor();
        descriptor->setKey(mail::mailSender::recipientsKey).setValueType(kvOptions::dvtTable);
        descriptor->setLinkedCollection(collection);
        const kvOptions::tableColumnsList_t columns{
            {mail::mailSender::mailColumn, dt::trString("Mail"), kvOptions::dvtString},
            {mail::mailSender::nameColumn, dt::trString("Name"), kvOptions::dvtString},
            {mail::mailSender::hiddenColumn, dt::trString("Hidden"), kvOptions::dvtBool},
            {mail::mailSender::uidColumn, dt::trString("Uid"), kvOptions::dvtString}};
        table = std::make_shared<kvOptions::tableDescriptorHandlerStd>(
            descriptor, set, std::weak_ptr<kvOptions::configurationOwner>(), "tbl", columns);
        descriptor->setTableHandler(table);
        featureOptionHooks::attachLaterTables(set, nullptr);
    }
    std::string cell(const char* key, int row) {
        const auto value = table->cellValueByKey(key, row);
        return value ? value->toString() : "?";
    }

    std::shared_ptr<kvOptions::kvOptionsHolder> holder =
        std::make_shared<kvOptions::kvOptionsHolder>("mailTest");
    std::shared_ptr<kvOptions::kvOptionsLinkedCollection> collection =
        std::make_shared<kvOptions::kvOptionsLinkedCollection>("mailTbl", holder);
    std::shared_ptr<kvOptions::kvOptDescriptors> set =
        std::make_shared<kvOptions::kvOptDescriptors>(std::weak_ptr<kvOptions::optionsInterface>(collection));
    std::shared_ptr<kvOptions::kvOptionDescriptor> descriptor;
    std::shared_ptr<kvOptions::tableDescriptorHandlerStd> table;
};

} // namespace kvTest
