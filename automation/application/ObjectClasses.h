// The composition of the automation server: the one place that knows every
// room's object classes and gives their creators to the server module. Called
// at start-up before the server starts, and by tests that serve the objects. UI thread.
#pragma once

namespace automation {

// Gives the server module the creators of the application, data-file,
// data-file collection, file-information, data-window and window-collection
// classes and of every other room's classes, and the processing dialogs the
// maker of their result objects.
void RegisterDocumentObjectClasses();

} // namespace automation
