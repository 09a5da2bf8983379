#include "tababout.h"

#include "links.h"
#include "tabdialog.h"

#include "carvex_version.h"

#include <QGroupBox>
#include <QLabel>
#include <QVBoxLayout>

#include <zlib.h>

const AboutLink kAboutLinks[AboutLinkCount] = {
    {QT_TRANSLATE_NOOP("TabAbout", "Web site: "), "https://carvex.example.org/",
     "https://carvex.example.org/"},
    {QT_TRANSLATE_NOOP("TabAbout", "Support BBS : "), "https://carvex.example.org/bbs/",
     "https://carvex.example.org/bbs/"},
    {QT_TRANSLATE_NOOP("TabAbout", "Email: "), "mailto:support@carvex.example.org",
     "support@carvex.example.org"},
};

namespace {
QLabel *linkLabel(const AboutLink &link, QWidget *parent)
{
    const QString html = QStringLiteral("<a href=\"%1\">%2</a>")
                             .arg(QString::fromUtf8(link.target).toHtmlEscaped(),
                                  QString::fromUtf8(link.shown).toHtmlEscaped());
    auto *label = new QLabel(TabAbout::tr(link.caption) + html, parent);
    label->setTextFormat(Qt::RichText);
    label->setOpenExternalLinks(true);
    return label;
}
} // namespace

QString TabAbout::credits()
{
    return tr("Velko Carvex client %1, build %2\n\n")
               .arg(QStringLiteral(CARVEX_VERSION), TabDialog::buildDate())
           + tr("* Qt %1\n  (C) The Qt Company Ltd. and other contributors,\n"
              "  used under the GNU Lesser General Public License version 3.\n\n")
               .arg(QString::fromLatin1(qVersion()))
           + tr("* zlib %1\n  (C) Jean-loup Gailly and Mark Adler, under the zlib license.\n\n")
                 .arg(QString::fromLatin1(zlibVersion()))
           + tr("* Cartridge names, years and publishers: the software lists of\n"
                "  Debian's mame-data package (hash/*.xml), released under CC0 1.0.");
}

TabAbout::TabAbout(QWidget *parent) : QWidget(parent)
{
    pageLayout = new QVBoxLayout(this);
    group = new QGroupBox(tr("Velko Cartridge Driver/Dumper"), this);
    groupLayout = new QVBoxLayout(group);

    auto *creditsLabel = new QLabel(credits(), group);
    creditsLabel->setTextFormat(Qt::PlainText);
    groupLayout->addWidget(creditsLabel);

    productName = new QLabel(tr("Velko Cartridge Dumper"), group);
    groupLayout->addWidget(productName);

    // The maker's notice: English as the maker wrote it, Japanese where the window is.
    notice = new QLabel(tr("Copyright (C) Velko. All rights reserved.\n"
                           "Provided free of charge for use with the Carvex reader."),
                        group);
    notice->setTextFormat(Qt::PlainText);
    groupLayout->addWidget(notice);

    webSite = linkLabel(kAboutLinks[WebSiteLink], group);
    supportBoard = linkLabel(kAboutLinks[SupportLink], group);
    groupLayout->addWidget(webSite);
    groupLayout->addWidget(supportBoard);
    groupLayout->addWidget(linkLabel(kAboutLinks[EmailLink], group));

    groupLayout->addStretch(0);
    pageLayout->addWidget(group);
}
