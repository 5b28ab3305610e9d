// The pages of the "Notfallblatt": an optional cover sheet, then one block
// per chosen entry under its category's heading, the catalogue's labels
// beside the values, the date and page numbers on every page. Drawn onto
// whatever paged device prints them: a printer, the print preview, a PDF
// kept in memory.
#pragma once

#include <QDate>
#include <QString>
#include <vector>

#include "emergency_sheet.h"

class QPagedPaintDevice;

namespace kelmora::ui {

struct TSheetOptions {
    // Secrets in full, or as "••••" with a line to write them on by hand.
    bool fullSecrets = false;
    bool coverSheet = true;
    // The vault's file, for the cover sheet; empty for one never saved.
    QString vaultPath;
    QDate date = QDate::currentDate();
};

// Draws the pages; returns how many there are (0 when the device cannot
// be painted on). Each value is read from the store while it is drawn and
// its text wiped afterwards.
int PaintEmergencySheet(QPagedPaintDevice& device, const TVaultStore& store,
                        const std::vector<TPrintedCategory>& plan, const TSheetOptions& options);

}  // namespace kelmora::ui
