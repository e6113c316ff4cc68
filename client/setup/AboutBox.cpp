/*
 * Fills the version labels once, while the dialog is built; the local source is asked by a
 * synchronous call in the constructor, so the box cannot appear before that call returns.
 */
#include "AboutBox.h"

#include "Application.h"
#include "GuiHelpers.h"
#include "LocalSourceControl.h"
#include "Node.h"
#include "ui_AboutBox.h"

namespace {

void fillAboutVersion(QLabel* label, const QString& version)
{
    // The label's own text is the template: its place marker is used up here, so a label can be
    // filled only once.
    label->setText(label->text().arg(version));
}

}

AboutBox::AboutBox(QWidget* parent)
    : QDialog(parent)
    , ui(new Ui_AboutBox)
{
    setDialogWindowFlags(this);
    ui->setupUi(this);

    fillAboutVersion(ui->clientVersion, Application::softwareVersion());

    // The local source's answer is the peer's text: it is shown as it stands,
    // never read as markup.
    ui->localSourceVersion->setTextFormat(Qt::PlainText);
    QString sourceVersion = tr("not running");
    if (const QSharedPointer<Node> source = LocalSourceControl::localSourceNode())
        sourceVersion = source->synchronousCall(QStringLiteral("softwareVersion"), {}).toString();
    fillAboutVersion(ui->localSourceVersion, sourceVersion);

    fillAboutVersion(ui->databaseVersion, Application::version());
}

AboutBox::~AboutBox()
{
    delete ui;
}
