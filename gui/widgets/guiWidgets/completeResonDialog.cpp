#include "gui/widgets/guiWidgets/completeResonDialog.h"

#include "gui/guiUtils/translationInstaller.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTextEdit>
#include <QVBoxLayout>

#include <memory>

using kvBaseTypes::flyCompletionCode;

const std::vector<flyCompletionCode>& completeResonDialog::offeredCodes() {
    static const std::vector<flyCompletionCode> codes = {
        kvBaseTypes::fccBalloonBreak,          kvBaseTypes::fccBalloonIcing,
        kvBaseTypes::fccGasLeakage,            kvBaseTypes::fccSignalLoss,
        kvBaseTypes::fccBatteryFailure,        kvBaseTypes::fccGroundEquipmentFailure,
        kvBaseTypes::fccSignalInterference,    kvBaseTypes::fccMeteosondeFailure,
        kvBaseTypes::fccPacketLoss,            kvBaseTypes::fccInterruptedByOperator,
        kvBaseTypes::fccOtherReason,
    };
    return codes;
}

completeResonDialog::completeResonDialog(QWidget* parent) : QDialog(parent) {
    setWindowTitle(tr("Select completion reason"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    setMinimumSize(dialogWidth, dialogHeight);
    resize(dialogWidth, dialogHeight);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(tr("Fly completing code"), this));
    codes_ = new QComboBox(this);
    layout->addWidget(codes_);
    layout->addWidget(new QLabel(tr("Comment"), this));
    comment_ = new QTextEdit(this);
    layout->addWidget(comment_);
    auto* buttons = new QHBoxLayout;
    ok_ = new QPushButton(tr("OK"), this);
    cancel_ = new QPushButton(tr("Cancel"), this);
    buttons->addWidget(ok_);
    buttons->addWidget(cancel_);
    layout->addLayout(buttons);

    for (const flyCompletionCode code : offeredCodes()) {
        codes_->addItem(trStringToQString(kvBaseTypes::flyCompletionCodeText(code)),
                        QString::number(kvBaseTypes::flyCompletionCodeValue(code)));
        if (code == kvBaseTypes::fccBalloonBreak)
            codes_->setCurrentIndex(codes_->count() - 1);
    }
    ok_->setDefault(true);
    comment_->setTabChangesFocus(true);
    connect(ok_, &QPushButton::clicked, this, &completeResonDialog::clicked);
    connect(cancel_, &QPushButton::clicked, this, &completeResonDialog::clicked);
}

completeResonDialog::~completeResonDialog() = default;

void completeResonDialog::clicked(bool) {
    accepted_ = sender() == ok_;
    close();
}

bool completeResonDialog::selectReason(std::string& comment, flyCompletionCode& code, QWidget* parent) {
    const auto dialog = std::make_unique<completeResonDialog>(parent);
    dialog->exec();
    if (!dialog->accepted_)
        return false;
    const int value = dialog->codes_->currentData(Qt::UserRole).toString().toInt(nullptr, 10);
    comment = dialog->comment_->toPlainText().toUtf8().toStdString();
    code = kvBaseTypes::flyCompletionCodeFromInt(value);
    return true;
}
