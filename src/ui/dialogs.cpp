#include "dialogs.h"

#include "aboutbox.h"
#include "guideform.h"

namespace {

// exec() releases a delete-on-close dialog itself once its loop has ended,
// and copes with the dialog going away while it runs.
void runModal(QDialog *dialog)
{
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->exec();
}

} // namespace

void About1Click(Slideshow &show, QWidget *owner)
{
    runModal(new AboutBox(show, owner));
}

void GuideClick(Slideshow &show, QWidget *owner)
{
    runModal(new GuideForm(show, owner));
}
