#pragma once

#include <QIcon>
#include <QString>

namespace window {

// The window's own pictures: "moxdesk" (the window icon), "delete", "properties", "duplicate" and
// "lower".
QIcon picture(const QString& name);

} // namespace window
