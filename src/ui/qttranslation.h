#pragma once

#include <QTranslator>

// Qt's own texts in the interface's language: the folder dialog's labels
// and buttons, the key names of the menu's shortcuts, the edit menu of the
// directory box, the buttons of a message box. Qt's Chinese translation is
// installed while the interface is Chinese and removed while it is English,
// so a window opened after a switch speaks the new language.
class QtTranslation : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
    ~QtTranslation() override;

    void apply(bool chinese);

private:
    QTranslator m_translator;
    bool m_installed = false;
};
