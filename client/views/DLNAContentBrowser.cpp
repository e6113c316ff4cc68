#include "DLNAContentBrowser.h"

#include "UPnPContentDirectory.h"
#include "UPnPDevice.h"
#include "UPnPService.h"

#include <QLabel>
#include <QVBoxLayout>

DLNAContentBrowser::DLNAContentBrowser(DCController*, UPnPContentDirectory* directory)
    : m_directory(directory)
{
    // The page owns its directory client: one per opened server would
    // otherwise outlive every page.
    if (m_directory)
        m_directory->setParent(this);
    QString name;
    if (m_directory && m_directory->service() && m_directory->service()->device())
        name = m_directory->service()->device()->name();
    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel(name, this);
    label->setAlignment(Qt::AlignCenter);
    layout->addWidget(label);
}

DLNAContentBrowser::~DLNAContentBrowser() = default;
