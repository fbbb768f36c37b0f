// The debug session's dock bars over the register, watch and memory models.
#include "debugger/ui/debug_bars.h"

#include <QComboBox>
#include <QFontDatabase>
#include <QHeaderView>
#include <QLabel>
#include <QTabWidget>
#include <QTableView>
#include <QHBoxLayout>
#include <QPalette>
#include <QVBoxLayout>
#include <cstdio>

#include "codegen/build_state.h"
#include "codegen/settings_load.h"
#include "debugger/memory_pages.h"
#include "debugger/ui/hex_cell_delegate.h"
#include "debugger/ui/page_model.h"
#include "debugger/ui/reg_cell_edit.h"
#include "debugger/ui/symbol_search_dlg.h"
#include "debugger/ui/memory_model.h"
#include "debugger/ui/register_model.h"
#include "debugger/watch_slots.h"
#include "shell/main_frame.h"
#include "services/debugger_services.h"
#include "services/shell_services.h"
#include "shell/notify.h"
#include "sim/pacing.h"
#include "sim/run_record.h"

namespace kvx {

namespace {

// A grid of cells in the fixed font, sized to its contents; a cell that takes edits opens its
// editor on a double click or a typed key, and commits when it loses the focus or on Enter.
QTableView* makeGrid(QAbstractItemModel* model, const char* name, const char* accessibleName,
                     QWidget* parent)
{
    auto* view = new QTableView(parent);
    view->setObjectName(QString::fromLatin1(name));
    // A screen reader reads the cells by their texts and the rows by their labels.
    view->setAccessibleName(QString::fromLatin1(accessibleName));
    view->setModel(model);
    view->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    view->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                          QAbstractItemView::AnyKeyPressed);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    view->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    return view;
}

// The status column of the list pages: the run's cycle counter, its time and its rate as the
// run worker last published them for the Run window.
QString runFiguresText()
{
    char text[256];
    std::snprintf(text, sizeof text,
                  " Cyc: % 13X     %30s\n mS:  % 13ld     %30s\n Cyc/Sec: % 9ld     %30s",
                  g_RunFigures.cycles.load(), "", static_cast<long>(g_RunFigures.elapsedMs.load()),
                  "", static_cast<long>(g_CyclesPerSecond.load()), "");
    // Each line ends in blanks that only fill the column's background, which the label does.
    QStringList lines = QString::fromLatin1(text).split(QLatin1Char('\n'));
    for (QString& line : lines)
        while (line.endsWith(QLatin1Char(' ')))
            line.chop(1);
    return lines.join(QLatin1Char('\n')) + QLatin1Char(' ');
}

QString stopReasonText(StopReason reason)
{
    switch (reason) {
    case StopReason::None:
        return {};
    case StopReason::Request:
        return QStringLiteral("Stopped");
    case StopReason::Breakpoint:
        return QStringLiteral("Breakpoint");
    case StopReason::Error:
        return QStringLiteral("Error");
    case StopReason::Warning:
        return QStringLiteral("Warning");
    case StopReason::Halted:
        return QStringLiteral("Sleep");
    case StopReason::Quit:
        return QStringLiteral("Quit");
    }
    return {};
}

}  // namespace

CRegisterBar::CRegisterBar(QWidget* parent, const TargetReader& reader, std::vector<RegRow> layout)
    : CDebugBar(QStringLiteral("Register"), parent)
{
    setObjectName("CRegisterBar");
    auto* body = new QWidget(this);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(2, 2, 2, 2);
    m_model = new RegisterModel(reader, std::move(layout), this);
    m_view = makeGrid(m_model, "RegisterCells", "Registers", body);
    m_view->horizontalHeader()->hide();
    for (int r = 0; r < m_model->rowCount(); ++r)
        if (m_model->layout()[static_cast<std::size_t>(r)].heading && m_model->columnCount() > 1)
            m_view->setSpan(r, 0, 1, m_model->columnCount());
    m_view->setItemDelegate(new RegCellDelegate(m_model, m_view));
    // A selector cell that takes the focus shows the source line of the address it holds.
    connect(m_view->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this, target = &reader](const QModelIndex& current) {
                const RegCell* cell = m_model->cellAtIndex(current);
                if (cell != nullptr && cell->type == RegCellType::Selector &&
                    cell->selector() != 0 && target->focusRegCell)
                    target->focusRegCell(cell->selector());
            });
    m_status = new QLabel(body);
    m_status->setObjectName("RegisterStatus");
    m_status->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    // A written cell refreshes both bars, as a stop does.
    connect(m_model, &RegisterModel::written, this, [] { Ide_Send_Notify(2, 0); });
    column->addWidget(m_view, 1);
    column->addWidget(m_status);
    setWidget(body);
    UpdateValues();
}

QString CRegisterBar::statusText() const
{
    const TargetSnapshot& s = m_model->snapshot();
    QString text = QStringLiteral("Cycles: %1").arg(s.cycles);
    const QString reason = stopReasonText(s.stopReason);
    if (!reason.isEmpty())
        text += QStringLiteral("  ") + reason;
    return text;
}

void CRegisterBar::UpdateValues()
{
    m_model->refresh();
    m_status->setText(statusText());
}

CTabHBar::CTabHBar(QWidget* parent, const TargetReader& reader)
    : CDebugBar(QStringLiteral("Memory"), parent)
{
    setObjectName("CTabHBar");
    m_tabs = new QTabWidget(this);
    // A written value refreshes the register bar; this bar's models read their pages again.
    auto written = [this] {
        Ide_Send_Notify(10, 0);
        InvalidateDump();
    };
    // One tab per row of the page table, in its order.
    for (const MEM_PAGE* page = g_MemPages; page->kind != 0; ++page) {
        const QString title = QString::fromLatin1(page->title);
        if (page->kind == 3) {
            m_watchModel = new WatchModel(reader, this);
            m_watchView = makeGrid(m_watchModel, "WatchList", "Watch", m_tabs);
            m_watchView->setItemDelegate(new HexCellDelegate(m_watchView));
            m_watchView->verticalHeader()->hide();
            connect(m_watchModel, &WatchModel::written, this, written);
            connect(m_watchView, &QTableView::clicked, this, [this](const QModelIndex& index) {
                if (index.column() % 2 == 0)
                    OnWatchNameClicked(WatchModel::slotAt(index.row(), index.column()));
            });
            m_tabs->addTab(withStatusColumn(m_watchView), title);
        } else if (page->kind == 8) {
            m_memoryModel = new MemoryModel(reader, this);
            m_memoryView = makeGrid(m_memoryModel, "MemoryCells", "Memory", m_tabs);
            m_memoryView->setItemDelegate(new HexCellDelegate(m_memoryView));
            connect(m_memoryModel, &MemoryModel::written, this, written);
            QWidget* shown = makeSegmentedPage(m_memoryView, &m_segments, MemoryModel::kSegments,
                                               MemoryModel::kColumns * MemoryModel::kRows, 4);
            connect(m_segments, &QComboBox::currentIndexChanged, this,
                    [this](int segment) { m_memoryModel->setSegment(segment); });
            // The data page asks for the status column too (its page information), which the
            // emulator's session leaves out.
            std::int32_t flags = 0;
            reader.page(page->access, 0, &flags, kMemOpInfo);
            if ((flags & 1) != 0) {
                shown = withStatusColumn(shown);
                m_ramStatus = m_statusColumns.back();
            }
            m_tabs->addTab(shown, title);
        } else {
            auto* model = new PageModel(reader, *page, this);
            const QString name = QString(title).remove(QLatin1Char(' '));
            QTableView* view = makeGrid(model, (name + QStringLiteral("Cells")).toLatin1().constData(),
                                        page->title, m_tabs);
            view->setItemDelegate(new HexCellDelegate(view));
            connect(model, &PageModel::written, this, written);
            m_pageModels.push_back(model);
            m_pageViews.push_back(view);
            if (page->kind < 8) {
                view->verticalHeader()->hide();
                m_tabs->addTab(page->kind == 2 ? withStatusColumn(view) : view, title);
                continue;
            }
            const int segmentSize = model->rowCount() * model->columnCount();
            QWidget* shown = makeSegmentedPage(view, &m_romSegments, model->segments(),
                                               segmentSize, 4);
            connect(m_romSegments, &QComboBox::currentIndexChanged, model,
                    [model](int segment) { model->setSegment(segment); });
            m_tabs->addTab(shown, title);
        }
    }
    setWidget(m_tabs);
}

// A list page with the status column at its right.
QWidget* CTabHBar::withStatusColumn(QWidget* view)
{
    auto* page = new QWidget(m_tabs);
    auto* row = new QHBoxLayout(page);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    auto* status = new QLabel(page);
    status->setObjectName("RunFigures");
    status->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    status->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    status->setAutoFillBackground(true);
    QPalette palette = status->palette();
    palette.setColor(QPalette::Window, QColor(0xB4, 0xB4, 0xB4));
    status->setPalette(palette);
    // The page takes the room it needs; the column keeps what is left at the right.
    status->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
    view->setParent(page);
    row->addWidget(view, 1);
    row->addWidget(status, 0);
    m_statusColumns.push_back(status);
    return page;
}

// A hex page under its address box: one entry per segment, the start index of each.
QWidget* CTabHBar::makeSegmentedPage(QTableView* view, QComboBox** box, int segments,
                                     int segmentSize, int digits)
{
    auto* page = new QWidget(m_tabs);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    *box = new QComboBox(page);
    (*box)->setObjectName(view->objectName() == QLatin1String("MemoryCells")
                              ? QStringLiteral("SegmentBox")
                              : view->objectName() + QStringLiteral("Segments"));
    for (int k = 0; k < segments; ++k)
        (*box)->addItem(QStringLiteral("0x") +
                        QStringLiteral("%1").arg(k * segmentSize, digits, 16, QLatin1Char('0')).toUpper());
    view->setParent(page);
    column->addWidget(*box, 0, Qt::AlignLeft);
    column->addWidget(view, 1);
    return page;
}

QString CTabHBar::statusColumnText() const
{
    return m_statusColumns.empty() ? QString() : m_statusColumns.front()->text();
}

PageModel* CTabHBar::pageModel(int kind) const
{
    for (PageModel* model : m_pageModels)
        if (model->page().kind == kind)
            return model;
    return nullptr;
}

QTableView* CTabHBar::pageView(int kind) const
{
    for (std::size_t i = 0; i < m_pageModels.size(); ++i)
        if (m_pageModels[i]->page().kind == kind)
            return m_pageViews[i];
    return nullptr;
}

void CTabHBar::OnWatchNameClicked(int slot)
{
    if (g_LastBuildResult == 0) {
        Ide_Message_Box("Must after assembly ok,\nthen can search the register !!!",
                        MB_ICONINFORMATION);
        return;
    }
    Dbg_Symbol_Search(0x10000 + slot);
    InvalidateDump();
}

void CTabHBar::InvalidateDump()
{
    const QString figures = runFiguresText();
    for (QLabel* status : m_statusColumns)
        status->setText(figures);
    if (m_ramStatus != nullptr)
        m_ramStatus->setVisible(g_IceActive == 0);
    m_watchModel->refresh();
    m_memoryModel->refresh();
    for (PageModel* model : m_pageModels)
        model->refresh();
}

void CTabHBar::OnSelChangeTab()
{
    Dbg_Refresh_Watch_Slots();
    InvalidateDump();
}

void installDebugBars()
{
    // The register layout is read once, when the main frame makes the bar.
    setDebugBarMakers(
        [](QWidget* parent) {
            return new CRegisterBar(parent, targetReader(), loadRegisterLayout(g_IniPath));
        },
        [](QWidget* parent) { return new CTabHBar(parent); });
}

}  // namespace kvx

void Ide_Add_To_Watch(const std::string& name)
{
    kvx::addWatchName(name);
    kvx::CMainFrame* frame = kvx::mainFrame();
    auto* bar = frame ? qobject_cast<kvx::CTabHBar*>(frame->tabHBar()) : nullptr;
    if (bar == nullptr)
        return;
    bar->InvalidateDump();
    bar->show();
}
