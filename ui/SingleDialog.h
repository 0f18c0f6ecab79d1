// One modeless dialog of a kind at a time: the program's pointer to it is set
// before its window is made (its initialisation may already look for it) and
// cleared by the dialog's destructor. User-interface thread.
#pragma once

template <class Dialog, class... Args>
Dialog* OpenSingleDialog(Dialog*& current, Args&&... args)
{
    if (current) return current;
    auto* dialog = new Dialog;
    current = dialog;
    if (!dialog->Create(static_cast<Args&&>(args)...)) {
        if (current == dialog) {
            current = nullptr;
            delete dialog;
        }
        return nullptr;
    }
    return current;
}

// The same for a recordable dialog made from the menu with its parent: a window that
// ended during its own creation has deleted itself already.
template <class Dialog, class Parent>
Dialog* OpenSingleProgramDialog(Dialog*& current, Parent* parent)
{
    if (current) return current;
    auto* dialog = new Dialog(parent);
    current = dialog;
    if (!dialog->Create(parent, true) && current == dialog && !dialog->IsDestroyed()) {
        current = nullptr;
        delete dialog;
    }
    return current;
}
