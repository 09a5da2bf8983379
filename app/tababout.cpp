// SPDX-License-Identifier: GPL-3.0-or-later
#include "tababout.h"

#include "links.h"
#include "tabdialog.h"

#include "carvex_version.h"

#include <QGroupBox>
#include <QLabel>
#include <QVBoxLayout>

#include <zlib.h>

// The project has no web site, support board or mail address of its own yet: a row without an
// address is not shown, rather than pointing the user somewhere that does not answer.
const AboutLink kAboutLinks[AboutLinkCount] = {
    {QT_TRANSLATE_NOOP("TabAbout", "Web site: "), "", ""},
    {QT_TRANSLATE_NOOP("TabAbout", "Support BBS : "), "", ""},
    {QT_TRANSLATE_NOOP("TabAbout", "Email: "), "", ""},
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
    label->setVisible(*link.target != '\0');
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

TabAbout::TabAbout(QWidget *parent, const AboutLink *links) : QWidget(parent)
{
    pageLayout = new QVBoxLayout(this);
    group = new QGroupBox(tr("Velko Cartridge Driver/Dumper"), this);
    groupLayout = new QVBoxLayout(group);

    auto *creditsLabel = new QLabel(credits(), group);
    creditsLabel->setTextFormat(Qt::PlainText);
    groupLayout->addWidget(creditsLabel);

    productName = new QLabel(tr("Velko Cartridge Dumper"), group);
    groupLayout->addWidget(productName);

    // The copyright line and the licence are one statement, the one LICENSE and the package's
    // copyright file make: the program is the copyright holder's, and anyone may use, share and
    // change it under the GPL, version 3 or later. The copyright line stays as it is written.
    notice = new QLabel(tr("Copyright (C) 2026 Velko\n"
                           "This program comes with ABSOLUTELY NO WARRANTY."),
                        group);
    notice->setTextFormat(Qt::PlainText);
    groupLayout->addWidget(notice);

    licence = new QLabel(tr("Free software under the GNU General Public License, version 3 or later."), group);
    licence->setTextFormat(Qt::PlainText);
    groupLayout->addWidget(licence);

    webSite = linkLabel(links[WebSiteLink], group);
    supportBoard = linkLabel(links[SupportLink], group);
    groupLayout->addWidget(webSite);
    groupLayout->addWidget(supportBoard);
    groupLayout->addWidget(linkLabel(links[EmailLink], group));

    groupLayout->addStretch(0);
    pageLayout->addWidget(group);
}
