// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Where the About page sends the user. The project's own addresses, kept in this one table; a row
// with an empty target is not shown.

struct AboutLink {
    const char *caption; // translated in context "TabAbout"
    const char *target;  // href
    const char *shown;   // visible text
};

enum AboutLinkRow { WebSiteLink, SupportLink, EmailLink, AboutLinkCount };
extern const AboutLink kAboutLinks[AboutLinkCount];
