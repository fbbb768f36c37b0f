// The debug session's dock bars over the register, watch and memory models.
#include "debugger/ui/debug_bars.h"

#include <QComboBox>
#include <QFontDatabase>
#include <QHeaderView>
#include <QLabel>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

#include "codegen/settings_load.h"
#include "debugger/ui/memory_model.h"
#include "debugger/ui/register_model.h"
#include "debugger/watch_slots.h"
#include "shell/main_frame.h"
#include "shell/notify.h"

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
    m_watchModel = new WatchModel(reader, this);
    m_watchView = makeGrid(m_watchModel, "WatchList", "Watch", m_tabs);
    m_watchView->verticalHeader()->hide();
    m_tabs->addTab(m_watchView, QStringLiteral("Watch"));

    auto* page = new QWidget(m_tabs);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    m_segments = new QComboBox(page);
    m_segments->setObjectName("SegmentBox");
    constexpr int segmentSize = MemoryModel::kColumns * MemoryModel::kRows;
    for (int k = 0; k < MemoryModel::kSegments; ++k)
        m_segments->addItem(
            QStringLiteral("0x") +
            QStringLiteral("%1").arg(k * segmentSize, 4, 16, QLatin1Char('0')).toUpper());
    m_memoryModel = new MemoryModel(reader, this);
    m_memoryView = makeGrid(m_memoryModel, "MemoryCells", "Memory", page);
    connect(m_segments, &QComboBox::currentIndexChanged, this,
            [this](int segment) { m_memoryModel->setSegment(segment); });
    column->addWidget(m_segments, 0, Qt::AlignLeft);
    column->addWidget(m_memoryView, 1);
    m_tabs->addTab(page, QStringLiteral("Mem Wnd"));
    // A written value refreshes the register bar; this bar's models read their pages again.
    auto written = [this] {
        Ide_Send_Notify(10, 0);
        InvalidateDump();
    };
    connect(m_watchModel, &WatchModel::written, this, written);
    connect(m_memoryModel, &MemoryModel::written, this, written);
    setWidget(m_tabs);
}

void CTabHBar::InvalidateDump()
{
    m_watchModel->refresh();
    m_memoryModel->refresh();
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
