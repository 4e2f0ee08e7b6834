#pragma once
// The toolkit's own texts (the buttons of message boxes, the colour and font
// dialogs, the edit menus) in Japanese, like every text of this program,
// whatever the system's language.
class QCoreApplication;

// Installs the toolkit's Japanese catalogue into app; false when it is not
// installed on this system (the toolkit's texts then stay English).
bool installToolkitTranslation(QCoreApplication& app);
