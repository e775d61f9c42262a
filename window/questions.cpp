/*
 * Shows two modal questions through Dialogs: a Yes/No confirmation naming a path, and a refusal of
 * same-name targets.
 */
#include "window/questions.h"

namespace window {

bool confirmed(Dialogs& dialogs, const std::string& question, const std::string& path)
{
    // Any answer but Yes, such as No, counts as refusal.
    return dialogs.show(question + "\r\n" + path, style::YesNo + style::Stop, "Are you sure?") == button::Yes;
}

void refuseSameName(Dialogs& dialogs)
{
    dialogs.show("Pick a diffirent filename!", style::Ok + style::Information, "Nonsense");
}

} // namespace window
