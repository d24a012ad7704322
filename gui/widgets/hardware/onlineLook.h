#pragma once
// The look of a live hardware view whose device is offline: the whole view
// blurred, so that the last picture stays readable as stale.
class QWidget;

namespace hwPanels {

inline constexpr double offlineBlurRadius = 4.0;

// Blurs the widget while offline and removes the blur once online again;
// applied holds the state last applied and the widget is touched only when
// it changes. True when it changed.
bool applyOnlineLook(QWidget& widget, bool online, bool& applied);

} // namespace hwPanels
