// The program's file dialog, used by every save and load: a touch-friendly
// list of drives, folders and files with a path line, a file-name line and
// Ok/Cancel keys. It neither reads nor writes the file: on Ok it hands the
// caller a full file name and remembers the chosen folder for the file
// kind. Questions such as overwriting are the caller's.
//
// The listing is the main window's (TMainFormServices): the browser points
// it at a folder, drive and mask and reads its lists back.

#pragma once

#include "BaseFormUnit.h"

class TEmiStringGrid;
class TPanel;
class TShape;

class TDriveListFrm : public TBaseForm
{
    Q_OBJECT
public:
    // fileName: the caller's string (empty, a bare name or a full path);
    // it must outlive the browser and is written on Ok only. kind: a row of
    // the file-kind table, 0..13. The caption is translated here.
    TDriveListFrm(QWidget *owner, const QString &caption, QString &fileName, int kind);

    void TranslateTexts() override;
    void UpdateValues() override;
    void ArrangeControls() override;

    // The chosen full file name so far.
    QString CurrentFileName() const { return FFileName; }
    QString CurrentFolder() const { return FFolder; }
    QString Extension() const { return FExtension; }
    bool DriveMode() const { return FDriveMode; }
    // Rows before this one are folder entries ("[..]", "[name]").
    int FolderRowCount() const { return FFolderRows; }

    // The row actions, as the list, the keys and the keyboard give them.
    void sgListClick();
    void sgListDblClick();
    void btDriveMouseDown();
    void pnFileValueMouseDown();
    void btOkMouseDown();
    void btCancelMouseDown();
    void PlaceScrollBar();

    TPanel *pnPath, *pnPathValue;
    TLbButton *btDrive;
    TEmiStringGrid *sgList = nullptr;
    TShape *VScrollBar;
    TLbButton *VScrollShape;
    TPanel *pnFile, *pnFileValue;
    TLbButton *btCancel, *btOk;

protected:
    void FormKeyDown(int &key, TShiftState shift) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool IsFileRow(int row) const;
    // The folder and file parts of a full name; the folder keeps its '/'.
    static QString FolderPart(const QString &fileName);
    static QString FilePart(const QString &fileName);
    static QString Join(const QString &folder, const QString &name);
    void ListChanged();
    void VScrollShapeMouseDown(int y);
    void VScrollShapeMouseMove(int y);
    void sgListTopLeftChanged();
    void ListWheel(int delta);

    QString FCaption;
    QString *FCallerName;
    int FKind;
    QString FFileName;
    QString FFolder;
    QString FExtension;
    bool FDriveMode = false;
    int FFolderRows = 0;
    bool FRefreshing = false;
    bool FOpenedByDoubleClick = false; // until the double click's second press
    bool FDragging = false;
    int FLastY = 0;
    int FWheelRest = 0;
};
