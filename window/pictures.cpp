#include "window/pictures.h"

// The pictures live in a static library: its resources are registered by hand, since nothing else
// would pull them into the program.
static void registerPictures()
{
    Q_INIT_RESOURCE(moxdesk);
}

namespace window {

QIcon picture(const QString& name)
{
    static const bool registered = (registerPictures(), true);
    (void)registered;
    return QIcon(QStringLiteral(":/pictures/") + name);
}

} // namespace window
