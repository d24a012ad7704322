#pragma once
// A row of exclusive push buttons for picking one of a few fixed values (in
// place of a combo box), for bool and int values. Each button's group id is
// its value, so -1 cannot be a value (the group takes it as "assign one").
// A click calls onSelected; setValue checks a button silently.
//
//   EnumSelector<bool> afc(parent, {{"AFC", true}, {"MFC", false}});
//   afc.onSelected = [](bool automatic) { ... };
#include <QButtonGroup>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSize>
#include <QString>
#include <QWidget>

#include <algorithm>
#include <functional>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

template <typename T> class EnumSelector : public QWidget {
public:
    static constexpr int buttonHeight = 22;

    EnumSelector(QWidget* parent, const std::vector<std::pair<QString, T>>& entries) : QWidget(parent) {
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        group = new QButtonGroup(this);
        group->setExclusive(true);
        for (const auto& [text, value] : entries) {
            auto* button = new QPushButton(text, this);
            button->setCheckable(true);
            // The design style sheets select the buttons by this name.
            button->setObjectName("enumBtn");
            button->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
            group->addButton(button, static_cast<int>(value));
            layout->addWidget(button);
        }
        QObject::connect(group, &QButtonGroup::idClicked, group, [this](int id) {
            if (onSelected)
                onSelected(fromId(id));
        });
        if (!entries.empty())
            setValue(entries.front().second);
        for (QAbstractButton* button : group->buttons())
            button->setFixedHeight(buttonHeight);
        setFixedHeight(buttonHeight);
    }
    ~EnumSelector() override = default;

    // Checks the button of the value, when there is one; no onSelected.
    void setValue(T value) {
        if (QAbstractButton* button = group->button(static_cast<int>(value)))
            button->setChecked(true);
    }

    QSize sizeHint() const override {
        return combined([](const QAbstractButton* b) { return b->sizeHint(); });
    }
    // No narrower than the buttons' texts: a choice is never cut.
    QSize minimumSizeHint() const override {
        return combined([](const QAbstractButton* b) {
            return QSize(b->sizeHint().width(), b->minimumSizeHint().height());
        });
    }

    // Called with the value of the button the operator clicked.
    std::function<void(T)> onSelected;

private:
    static T fromId(int id) {
        if constexpr (std::is_same_v<T, bool>)
            return id != 0;
        else
            return static_cast<T>(id);
    }

    // The buttons side by side: widths add up, the lowest height counts.
    template <typename Hint> QSize combined(Hint hint) const {
        int width = 0;
        std::optional<int> height;
        for (const QAbstractButton* button : group->buttons()) {
            const QSize size = hint(button);
            width += size.width();
            height = height ? std::min(*height, size.height()) : size.height();
        }
        return QSize(width, height.value_or(0));
    }

    QButtonGroup* group = nullptr;
};
