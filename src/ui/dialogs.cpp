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

void openAbout(Slideshow &show, const Presentation &presentation, QWidget *owner)
{
    runModal(new AboutBox(show, presentation, owner));
}

void openGuide(Slideshow &show, const Presentation &presentation, QWidget *owner)
{
    runModal(new GuideForm(show, presentation, owner));
}
