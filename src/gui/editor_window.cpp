#include "gui/editor_window.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QFontMetrics>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHash>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QShortcut>
#include <QSpinBox>
#include <QSignalBlocker>
#include <QStaticText>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <optional>

#include "backends/recording_file.h"
#include "gui/command_button.h"
#include "gui/file_picker.h"
#include "gui/kept_pictures.h"
#include "gui/loader_window.h"
#include "gui/render_dialog.h"
#include "gui/rpm_map_widget.h"
#include "gui/speed_scroll_bar.h"
#include "platform/failure.h"

namespace vornak {
namespace {

// The A/B switch's key: free in every desktop's defaults and beside the keys a user
// keeps the hand on.
constexpr auto kAbSwitchKey = Qt::Key_F2;

constexpr const char* kSoundCaptions[kSlotCount] = {"XFade Snd0", "XFade Snd1", "Snd2", "Snd3", "Snd4", "Snd5", "Snd6"};

// The grid's frame, with the thin rectangle that marks the crossfade pair (rows 0, 1).
class GridFrame : public QGroupBox {
 public:
  using QGroupBox::QGroupBox;
  QWidget* first = nullptr;  // top left widget of row 0
  QWidget* last = nullptr;   // bottom right widget of row 1

 protected:
  void paintEvent(QPaintEvent* event) override {
    QGroupBox::paintEvent(event);
    if (!first || !last) return;
    QPainter p(this);
    p.setPen(QPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText), 1));
    const QRect box = first->geometry().united(last->geometry()).adjusted(-5, -4, 5, 4);
    p.drawRect(box);
  }
};

// The engine speed reading. Each reading is laid out once and drawn as glyphs after:
// a preview pass changes the reading on every move, and a label lays its text out
// again on every paint.
class TachLabel : public QLabel {
 protected:
  void paintEvent(QPaintEvent* event) override {
    QPainter p(this);
    // A new reading repaints inside the frame only.
    const QRect inside = contentsRect();
    if (!inside.contains(event->rect())) drawFrame(&p);
    const QString shown = text();
    if (shown.isEmpty()) return;
    const QPalette::ColorGroup group = !isEnabled()       ? QPalette::Disabled
                                       : isActiveWindow() ? QPalette::Active
                                                          : QPalette::Inactive;
    // The reading over the label's own background, as a picture: it fills that
    // background itself, so a picture drawn over the same colour is what it would show.
    const QBrush background = palette().brush(group, backgroundRole());
    const qreal dpr = devicePixelRatioF();
    if (autoFillBackground() && background.style() == Qt::SolidPattern && dpr == std::floor(dpr)) {
      const Look look{palette().cacheKey(), group, inside, dpr};
      if (look != m_look) {
        m_pictures.Clear();
        m_look = look;
      }
      if (const QPixmap* picture = m_pictures.Find(shown, [&] {
            QPixmap drawn((QSizeF(inside.size()) * dpr).toSize());
            drawn.setDevicePixelRatio(dpr);
            drawn.fill(background.color());
            QPainter q(&drawn);
            q.translate(-inside.topLeft());
            DrawReading(q, shown, group);
            return drawn;
          })) {
        p.drawPixmap(inside.topLeft(), *picture);
        return;
      }
    }
    DrawReading(p, shown, group);
  }
  void changeEvent(QEvent* event) override {
    if (event->type() == QEvent::FontChange) {
      m_laid_out.clear();
      m_pictures.Clear();
      m_indent.reset();
    }
    QLabel::changeEvent(event);
  }

 private:
  void DrawReading(QPainter& p, const QString& shown, QPalette::ColorGroup group) {
    auto it = m_laid_out.find(shown);
    if (it == m_laid_out.end()) {
      if (m_laid_out.size() > 1024) m_laid_out.clear();  // a reading per engine speed at most
      QStaticText laid_out(shown);
      laid_out.setTextFormat(Qt::PlainText);
      laid_out.prepare(QTransform(), font());
      it = m_laid_out.insert(shown, laid_out);
    }
    // Where a label puts its text: inside its margin, and for a framed label indented by
    // half an "x" unless told otherwise.
    QRect room = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    int indent_by = indent();
    if (indent_by < 0 && frameWidth()) {
      if (!m_indent) m_indent = fontMetrics().horizontalAdvance(QLatin1Char('x')) / 2;
      indent_by = *m_indent - margin();
    }
    if (indent_by > 0) room.setLeft(room.left() + indent_by);
    p.setFont(font());
    p.setPen(palette().color(group, foregroundRole()));
    p.drawStaticText(QPointF(room.left(), room.top() + (room.height() - it->size().height()) / 2), *it);
  }

  struct Look {
    qint64 palette = 0;
    QPalette::ColorGroup group = QPalette::Active;
    QRect inside;
    qreal dpr = 0;
    bool operator==(const Look&) const = default;
  };
  QHash<QString, QStaticText> m_laid_out;
  std::optional<int> m_indent;  // half an "x" of the font
  Look m_look;
  KeptPictures<QString, QPixmap> m_pictures;
};

QString Bytes(const std::string& text) {
  return QString::fromLocal8Bit(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

EditorWindow::EditorWindow(EditorState& state, PedalPlayState& pedal_play, SoundBank& bank, PedalInput& pedal,
                           Host& host, LoaderWindow& loader)
    : QWidget(nullptr),
      m_bank(bank),
      m_host(host),
      m_loader(loader),
      m_core(state, pedal_play, bank, pedal, host, *this) {
  setObjectName("Editor");
  setWindowTitle("Vornak Editor Tool");
  // No close, minimise or maximise button: Done is the way back to the Loader.
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  setWindowIcon(loader.windowIcon());

  // Built top to bottom: the order the controls join the window is their Tab order.
  BuildCaption();
  BuildGrid();
  QLayout* slider_bar = BuildSliderBar();
  QLayout* commands = BuildCommandRow();
  BuildCompareFrame();
  BuildMapFrame();
  BuildPrepareFrame();

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_mod_chassis_label);
  layout->addWidget(m_grid_frame);
  layout->addLayout(slider_bar);
  layout->addSpacing(4);
  layout->addLayout(commands);
  layout->addWidget(m_compare_frame);
  layout->addWidget(m_prepare_frame);
  layout->addWidget(m_map_frame);

  ConnectControls();
  // The window has no default button of its own: the focused command button is drawn
  // as the default, since Enter presses it.
  DefaultFollowsFocus(this, nullptr);

  ResetControls();
  setFixedSize(sizeHint());
}

void EditorWindow::BuildCaption() {
  m_mod_chassis_label = new QLabel("Mod and Chassis");
  m_mod_chassis_label->setObjectName("Label5");
  QFont caption_font = m_mod_chassis_label->font();
  caption_font.setBold(true);
  m_mod_chassis_label->setFont(caption_font);
}

void EditorWindow::BuildGrid() {
  auto* frame = new GridFrame("Sound Play Parameters");
  m_grid_frame = frame;
  m_grid_frame->setObjectName("Frame1");
  auto* grid = new QGridLayout(m_grid_frame);
  grid->setHorizontalSpacing(10);
  grid->setVerticalSpacing(6);
  grid->setContentsMargins(16, 12, 16, 14);
  const std::array<std::pair<const char*, const char*>, 5> headers = {
      {{"Label2", "TYPE"}, {"Label3", "MIN RPM"}, {"Label4", "MAX RPM"}, {"Label6", "VOLUME"}, {"Label7", "ENABLE"}}};
  for (int c = 0; c < 5; ++c) {
    auto* label = new QLabel(headers[c].second);
    label->setObjectName(headers[c].first);
    label->setAlignment(Qt::AlignCenter);
    grid->addWidget(label, 0, c + 1);
  }
  // One row per slot: its sound button, four boxes and its ENABLE box.
  for (int i = 0; i < kSlotCount; ++i) {
    const int row = i + 1;
    auto* button = new CommandButton(kSoundCaptions[i]);
    button->setObjectName(QString("CmdSound_%1").arg(i));
    button->setMinimumWidth(96);
    button->setAutoDefault(false);
    grid->addWidget(button, row, 0);
    m_sound_buttons[i] = button;
    for (int c = 1; c <= 4; ++c) {
      auto* box = new QLineEdit;
      box->setObjectName(QString("Text%1_%2").arg(c).arg(i));
      box->setFixedWidth(c == kTypeColumn ? 56 : 84);
      box->setAlignment(Qt::AlignLeft);
      QSizePolicy policy = box->sizePolicy();
      policy.setRetainSizeWhenHidden(true);
      box->setSizePolicy(policy);
      grid->addWidget(box, row, c, Qt::AlignCenter);
      m_value_boxes[c - 1][i] = box;
    }
    auto* check = new QCheckBox;
    check->setObjectName(QString("Check1_%1").arg(i));
    grid->addWidget(check, row, 5, Qt::AlignCenter);
    m_enable_boxes[i] = check;
    // What the recording holds, and the cures for it, beside its row.
    auto* speed = new QLabel;
    speed->setObjectName(QString("LabelSpeed_%1").arg(i));
    speed->setMinimumWidth(190);
    grid->addWidget(speed, row, 6);
    m_speed_labels[i] = speed;
    auto* step = new QLabel;
    step->setObjectName(QString("LabelStep_%1").arg(i));
    step->setMinimumWidth(60);
    grid->addWidget(step, row, 7);
    m_step_labels[i] = step;
    auto* tune = new CommandButton(QString::fromUtf8("Tune\u2026"));
    tune->setObjectName(QString("CmdTune_%1").arg(i));
    tune->setAutoDefault(false);
    tune->setToolTip("Write this recording resampled so that the simulator plays its engine at its own speed, and use it");
    grid->addWidget(tune, row, 8);
    m_tune_buttons[i] = tune;
    auto* loop = new CommandButton("Loop");
    loop->setObjectName(QString("CmdLoop_%1").arg(i));
    loop->setAutoDefault(false);
    loop->setToolTip("Write this recording cut to whole engine cycles with a seamless loop, and use it");
    grid->addWidget(loop, row, 9);
    m_loop_buttons[i] = loop;
  }
  {
    auto* label = new QLabel("ENGINE SPEED");
    label->setObjectName("LabelSpeedHeader");
    grid->addWidget(label, 0, 6);
    auto* step = new QLabel("LEVEL STEP");
    step->setObjectName("LabelStepHeader");
    grid->addWidget(step, 0, 7);
  }
  grid->setVerticalSpacing(8);
  frame->first = m_sound_buttons[0];
  frame->last = m_enable_boxes[1];
}

QLayout* EditorWindow::BuildSliderBar() {
  // The slider preview's throttle buttons and engine speed bar, the tachometer beside.
  m_slider_frame = new QGroupBox("Slider Play");
  m_slider_frame->setObjectName("Frame2");
  auto* slider_row = new QHBoxLayout(m_slider_frame);
  auto* throttle_group = new QButtonGroup(this);
  const char* throttle_captions[2] = {"On Throttle", "Off Throttle"};
  for (int i = 0; i < 2; ++i) {
    m_throttle_options[i] = new QRadioButton(throttle_captions[i]);
    m_throttle_options[i]->setObjectName(QString("OptThrottle_%1").arg(i));
    throttle_group->addButton(m_throttle_options[i], i);
    slider_row->addWidget(m_throttle_options[i]);
  }
  m_rpm_slider = new SpeedScrollBar;
  m_rpm_slider->setObjectName("HScroll1");
  m_rpm_slider->setMinimumWidth(260);
  slider_row->addWidget(m_rpm_slider, 1);

  m_tach_label = new TachLabel;
  m_tach_label->setObjectName("Tach");
  m_tach_label->setFrameStyle(QFrame::Box | QFrame::Plain);
  m_tach_label->setLineWidth(1);
  m_tach_label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  m_tach_label->setTextFormat(Qt::PlainText);  // a number: never looked at as rich text
  QFont tach_font("DejaVu Sans Mono");
  tach_font.setStyleHint(QFont::Monospace);
  tach_font.setPointSize(16);
  tach_font.setBold(true);
  m_tach_label->setFont(tach_font);
  // A fixed size: a new reading then repaints the label alone, without laying out the
  // window again on every preview pass. Filled, so nothing behind it is redrawn.
  m_tach_label->setFixedSize(130, std::max(40, QFontMetrics(tach_font).height() + 2 * m_tach_label->frameWidth() + 4));
  m_tach_label->setAutoFillBackground(true);

  auto* bar = new QHBoxLayout;
  bar->addWidget(m_slider_frame, 1);
  bar->addWidget(m_tach_label, 0, Qt::AlignVCenter);
  return bar;
}

QLayout* EditorWindow::BuildCommandRow() {
  auto* row = new QHBoxLayout;
  m_done_button = new CommandButton("Done");
  m_done_button->setObjectName("CmdDone");
  m_pedal_play_button = new CommandButton("Pedal Play");
  m_pedal_play_button->setObjectName("CmdPedalPlay");
  m_slider_play_button = new CommandButton("Slider Play");
  m_slider_play_button->setObjectName("CmdSliderPlay");
  m_stop_play_button = new CommandButton("Stop Play");
  m_stop_play_button->setObjectName("CmdStopPlay");
  for (QPushButton* b : {m_done_button, m_pedal_play_button, m_slider_play_button, m_stop_play_button}) {
    b->setAutoDefault(false);
    b->setMinimumWidth(100);
    row->addWidget(b);
  }
  return row;
}

void EditorWindow::BuildCompareFrame() {
  m_compare_frame = new QGroupBox("A/B");
  m_compare_frame->setObjectName("FrameAB");
  auto* rows = new QVBoxLayout(m_compare_frame);
  rows->setContentsMargins(8, 4, 8, 6);
  rows->setSpacing(2);
  auto* row = new QHBoxLayout;
  m_ab_heard = new QLabel;
  m_ab_heard->setObjectName("AbHeard");
  m_ab_heard->setAlignment(Qt::AlignCenter);
  m_ab_heard->setAutoFillBackground(true);
  m_ab_heard->setTextFormat(Qt::PlainText);
  QFont heard_font = m_ab_heard->font();
  heard_font.setBold(true);
  m_ab_heard->setFont(heard_font);
  m_ab_heard->setFixedWidth(QFontMetrics(heard_font).horizontalAdvance("Hearing W") + 20);
  m_ab_heard->setToolTip("The setting you hear now");
  m_ab_switch = new CommandButton("A");
  m_ab_switch->setObjectName("ABSwitch");
  QFont bold = m_ab_switch->font();
  bold.setBold(true);
  m_ab_switch->setFont(bold);
  m_ab_switch->setMinimumWidth(48);
  m_ab_switch->setToolTip(QString("The setting the grid shows; press to switch between A and B, also while "
                                  "playing (%1)")
                              .arg(QKeySequence(kAbSwitchKey).toString(QKeySequence::NativeText)));
  m_copy_a_to_b = new CommandButton("Copy A to B");
  m_copy_a_to_b->setObjectName("CopyAToB");
  m_copy_a_to_b->setToolTip("Make B the same as A: types, ranges, volumes and recordings");
  m_copy_b_to_a = new CommandButton("Copy B to A");
  m_copy_b_to_a->setObjectName("CopyBToA");
  m_copy_b_to_a->setToolTip("Make A the same as B: types, ranges, volumes and recordings");
  m_match_loudness = new QCheckBox("Match loudness");
  m_match_loudness->setObjectName("MatchLoudness");
  m_match_loudness->setToolTip(
      "Play the louder setting lowered by the difference in loudness (EBU R128, over the slider's sweep). "
      "Off: what you hear is what the simulator plays");
  m_blind = new QCheckBox("Blind");
  m_blind->setObjectName("Blind");
  m_blind->setToolTip("Hide which setting plays: each press of the switch plays X, A or B at random; say which "
                      "it is, and untick for the score");
  m_answer_a = new CommandButton("X is A");
  m_answer_a->setObjectName("AnswerA");
  m_answer_a->setToolTip("Answer that X is A (A or Alt+A)");
  m_answer_b = new CommandButton("X is B");
  m_answer_b->setObjectName("AnswerB");
  m_answer_b->setToolTip("Answer that X is B (B or Alt+B)");
  // Its own line, two lines high whatever it says: a score or a measure never makes the
  // frame taller and the map below it shorter.
  m_ab_status = new QLabel;
  m_ab_status->setObjectName("AbStatus");
  m_ab_status->setTextFormat(Qt::PlainText);
  m_ab_status->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  m_ab_status->setFixedHeight(2 * QFontMetrics(m_ab_status->font()).lineSpacing() + 2);
  for (QPushButton* b : {m_ab_switch, m_copy_a_to_b, m_copy_b_to_a, m_answer_a, m_answer_b}) b->setAutoDefault(false);
  row->addWidget(m_ab_heard);
  row->addWidget(m_ab_switch);
  row->addWidget(m_copy_a_to_b);
  row->addWidget(m_copy_b_to_a);
  row->addWidget(m_match_loudness);
  row->addWidget(m_blind);
  row->addWidget(m_answer_a);
  row->addWidget(m_answer_b);
  row->addStretch(1);
  rows->addLayout(row);
  rows->addWidget(m_ab_status);
}

void EditorWindow::BuildMapFrame() {
  // The RPM map, the Render button beside it.
  m_map_frame = new QGroupBox("RPM Map");
  m_map_frame->setObjectName("FrameMap");
  auto* map_row = new QHBoxLayout(m_map_frame);
  map_row->setContentsMargins(6, 2, 6, 4);
  m_map = new RpmMapWidget;
  m_map->SetBuilder([this](int columns) { return m_core.MapOfGrid(columns); });
  m_map->SetOtherBuilder([this](int columns) { return m_core.Comparison().MapOfOther(columns); });
  m_map->SetProposalBuilder([this](int columns) { return m_core.MapOfProposal(columns); });
  map_row->addWidget(m_map, 1);
  auto* map_side = new QVBoxLayout;
  m_render_button = new CommandButton(QString::fromUtf8("Render\u2026"));
  m_render_button->setObjectName("CmdRender");
  m_render_button->setAutoDefault(false);
  m_render_button->setToolTip("Render the slider preview's sweep over the map's speed range to a WAV file");
  map_side->addWidget(m_render_button);
  map_side->addStretch(1);
  map_row->addLayout(map_side);
}

void EditorWindow::BuildPrepareFrame() {
  m_prepare_frame = new QGroupBox("Prepare Recordings");
  m_prepare_frame->setObjectName("FramePrepare");
  auto* rows = new QVBoxLayout(m_prepare_frame);
  auto* row = new QHBoxLayout;
  m_cylinders_label = new QLabel("Cylinders: not set");
  m_cylinders_label->setObjectName("LabelCylinders");
  m_cylinders_button = new CommandButton(QString::fromUtf8("Cylinders\u2026"));
  m_cylinders_button->setObjectName("CmdCylinders");
  auto* limit_label = new QLabel(QString::fromUtf8("Pitch limit \u00b1"));
  m_pitch_limit = new QSpinBox;
  m_pitch_limit->setObjectName("SpinPitchLimit");
  m_pitch_limit->setRange(1, 90);
  m_pitch_limit->setValue(static_cast<int>(std::lround(kDefaultPitchLimit * 100)));
  m_pitch_limit->setSuffix(" %");
  m_pitch_limit->setToolTip("How far from its own engine speed a proposed band may pitch a recording");
  m_propose_bands = new CommandButton("Propose Bands");
  m_propose_bands->setObjectName("CmdProposeBands");
  m_accept_bands = new CommandButton("Accept Bands");
  m_accept_bands->setObjectName("CmdAcceptBands");
  m_propose_levels = new CommandButton("Propose Levels");
  m_propose_levels->setObjectName("CmdProposeLevels");
  m_accept_levels = new CommandButton("Accept Levels");
  m_accept_levels->setObjectName("CmdAcceptLevels");
  m_undo = new CommandButton("Undo");
  m_undo->setObjectName("CmdUndo");
  for (QPushButton* b : {m_cylinders_button, m_propose_bands, m_accept_bands, m_propose_levels, m_accept_levels, m_undo})
    b->setAutoDefault(false);
  row->addWidget(m_cylinders_label);
  row->addWidget(m_cylinders_button);
  row->addSpacing(8);
  row->addWidget(limit_label);
  row->addWidget(m_pitch_limit);
  row->addWidget(m_propose_bands);
  row->addWidget(m_accept_bands);
  row->addSpacing(8);
  row->addWidget(m_propose_levels);
  row->addWidget(m_accept_levels);
  row->addSpacing(8);
  row->addWidget(m_undo);
  row->addStretch(1);
  rows->addLayout(row);
  m_prep_status = new QLabel;
  m_prep_status->setObjectName("PrepStatus");
  m_prep_status->setWordWrap(true);
  m_prep_status->setMinimumHeight(QFontMetrics(m_prep_status->font()).lineSpacing() * 3);
  m_prep_status->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  rows->addWidget(m_prep_status);
}

std::optional<int> EditorWindow::AskCylinders() {
  bool ok = false;
  const int count = QInputDialog::getInt(this, QString::fromUtf8(kPrepareTitle),
                                         "How many cylinders has this car's engine? (asked once per car)", 4, 1, 16, 1,
                                         &ok);
  if (!ok) return std::nullopt;
  return count;
}

void EditorWindow::ShowPreparation(const PrepView& view) {
  m_cylinders_label->setText(view.cylinders ? QString("Cylinders: %1").arg(*view.cylinders)
                                            : QString("Cylinders: not set"));
  QStringList status;
  for (int i = 0; i < kSlotCount; ++i) {
    m_speed_labels[i]->setText(QString::fromStdString(view.engine_speed[i]));
    m_step_labels[i]->setText(QString::fromStdString(view.level_step[i]));
  }
  if (view.bands) {
    int proposed = 0;
    for (int i = 0; i < kSlotCount; ++i) {
      const BandProposal::Slot& s = view.bands->by_slot[i];
      if (s.proposed) ++proposed;
      if (!s.note.empty()) status << QString("Snd%1: %2").arg(i).arg(QString::fromStdString(s.note));
    }
    status.prepend(QString("Bands proposed for %1 slots within %2 % (dashed on the map).")
                       .arg(proposed)
                       .arg(std::lround(view.bands->limit * 100)));
  } else if (view.levels) {
    if (view.levels->target_lufs)
      status << QString("Levels proposed: every slot heard at %1 LUFS at its band's middle (dashed on the map).")
                    .arg(*view.levels->target_lufs, 0, 'f', 1);
    for (int i = 0; i < kSlotCount; ++i)
      if (!view.levels->by_slot[i].note.empty())
        status << QString("Snd%1: %2").arg(i).arg(QString::fromStdString(view.levels->by_slot[i].note));
  }
  if (!view.undo.empty()) status << QString("Undo takes back %1.").arg(QString::fromStdString(view.undo));
  m_prep_status->setText(status.join("\n"));
  m_prep_status->setToolTip(status.join("\n"));
  m_accept_bands->setEnabled(view.bands && view.bands->Any());
  m_accept_levels->setEnabled(view.levels && view.levels->Any());
  m_undo->setEnabled(!view.undo.empty());
  m_map->Invalidate();
}

void EditorWindow::ConnectControls() {
  for (int i = 0; i < kSlotCount; ++i) {
    connect(m_tune_buttons[i], &QPushButton::clicked, this, [this, i] { m_core.Prep().TuneSlot(i); });
    connect(m_loop_buttons[i], &QPushButton::clicked, this, [this, i] { m_core.Prep().LoopSlot(i); });
  }
  connect(m_cylinders_button, &QPushButton::clicked, this, [this] {
    if (const std::optional<int> count = AskCylinders()) m_core.Prep().SetCylinders(*count);
  });
  connect(m_propose_bands, &QPushButton::clicked, this,
          [this] { m_core.Prep().ProposeBands(m_pitch_limit->value() / 100.0); });
  connect(m_accept_bands, &QPushButton::clicked, this, [this] { m_core.Prep().AcceptBands(); });
  connect(m_propose_levels, &QPushButton::clicked, this, [this] { m_core.Prep().ProposeLevels(); });
  connect(m_accept_levels, &QPushButton::clicked, this, [this] { m_core.Prep().AcceptLevels(); });
  connect(m_undo, &QPushButton::clicked, this, [this] { m_core.Prep().Undo(); });
  auto* undo_key = new QShortcut(QKeySequence::Undo, this);
  connect(undo_key, &QShortcut::activated, this, [this] {
    if (m_undo->isEnabled() && m_prepare_frame->isEnabled()) m_core.Prep().Undo();
  });
  // Each control's signal runs one core operation (or the window's own click handler).
  for (int i = 0; i < kSlotCount; ++i) {
    connect(m_sound_buttons[i], &QPushButton::clicked, this, [this, i] { SoundClick(i); });
    for (int c = 1; c <= 4; ++c) {
      // Qt emits textChanged synchronously and only on a real change, also for a
      // change made from code: the mirror rules rely on both.
      connect(Box(c, i), &QLineEdit::textChanged, this, [this, c, i] {
        m_core.BoxChanged(c, i);
        m_core.Prep().GridEdited();
      });
    }
    // The map is drawn for the ENABLE boxes as they are ticked.
    connect(m_enable_boxes[i], &QCheckBox::toggled, this, [this] { GridChanged(); });
  }
  connect(m_done_button, &QPushButton::clicked, this, [this] { m_core.Done(); });
  connect(m_slider_play_button, &QPushButton::clicked, this, [this] {
    m_started_by = m_slider_play_button;
    m_core.SliderPlay();
  });
  connect(m_pedal_play_button, &QPushButton::clicked, this, [this] {
    m_started_by = m_pedal_play_button;
    m_core.PedalPlay();
  });
  connect(m_stop_play_button, &QPushButton::clicked, this, [this] {
    m_core.StopPlay();
    // Back on the button that started the preview: a second Return starts it again
    // instead of leaving the Editor through Done.
    if (m_started_by && m_started_by->isEnabled()) m_started_by->setFocus(Qt::OtherFocusReason);
  });
  connect(m_render_button, &QPushButton::clicked, this, [this] { RenderClick(); });
  connect(m_ab_switch, &QPushButton::clicked, this, [this] { m_core.Comparison().SwitchAB(); });
  connect(m_copy_a_to_b, &QPushButton::clicked, this, [this] { m_core.Comparison().CopyAToB(); });
  connect(m_copy_b_to_a, &QPushButton::clicked, this, [this] { m_core.Comparison().CopyBToA(); });
  connect(m_match_loudness, &QCheckBox::toggled, this,
          [this](bool on) { m_core.Comparison().SetMatchLoudness(on); });
  connect(m_blind, &QCheckBox::toggled, this, [this](bool on) { m_core.Comparison().SetBlind(on); });
  // After an answer the focus waits on the switch, where Space draws the next X.
  connect(m_answer_a, &QPushButton::clicked, this, [this] {
    m_core.Comparison().AnswerBlind(AbSide::A);
    m_ab_switch->setFocus(Qt::OtherFocusReason);
  });
  connect(m_answer_b, &QPushButton::clicked, this, [this] {
    m_core.Comparison().AnswerBlind(AbSide::B);
    m_ab_switch->setFocus(Qt::OtherFocusReason);
  });
  // A and B answer, outside a box that takes the letter as typing, and Alt+A and
  // Alt+B anywhere.
  const std::pair<QKeyCombination, QPushButton*> answer_keys[] = {
      {Qt::Key_A, m_answer_a}, {Qt::ALT | Qt::Key_A, m_answer_a}, {Qt::Key_B, m_answer_b}, {Qt::ALT | Qt::Key_B, m_answer_b}};
  for (const auto& [key, button] : answer_keys) {
    auto* answer_key = new QShortcut(QKeySequence(key), this);
    answer_key->setContext(Qt::WindowShortcut);
    connect(answer_key, &QShortcut::activated, this, [button = button] {
      if (button->isEnabled()) button->click();
    });
  }
  // The switch's key works wherever the focus is, a grid box included, while playing too.
  auto* switch_key = new QShortcut(QKeySequence(kAbSwitchKey), this);
  switch_key->setContext(Qt::WindowShortcut);
  connect(switch_key, &QShortcut::activated, this, [this] {
    if (m_ab_switch->isEnabled()) m_ab_switch->click();
  });
  // Escape is Stop Play while Stop Play can be pressed: the same click, the same handler.
  auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  escape->setContext(Qt::WindowShortcut);
  connect(escape, &QShortcut::activated, this, [this] {
    if (m_stop_play_button->isEnabled()) m_stop_play_button->click();
  });
}

void EditorWindow::ResetControls() {
  // The initial layout, as every opening finds it; no change handling runs.
  m_mod_chassis_label->setText("Mod and Chassis");
  m_grid_frame->setEnabled(true);
  m_prepare_frame->setEnabled(true);
  for (int i = 0; i < kSlotCount; ++i) {
    m_sound_buttons[i]->setEnabled(true);
    m_sound_buttons[i]->setToolTip(QString());
    for (int c = 1; c <= 4; ++c) {
      QLineEdit* box = Box(c, i);
      const QSignalBlocker block(box);
      box->setText(QString("Text%1").arg(c));
      box->setEnabled(true);
      box->setVisible(true);
    }
    m_enable_boxes[i]->setChecked(true);
  }
  for (int c : {kTypeColumn, kVolumeColumn}) {
    Box(c, 1)->setVisible(false);
    Box(c, 1)->setEnabled(false);
  }
  m_slider_frame->setEnabled(false);
  m_throttle_options[0]->setChecked(true);
  for (QRadioButton* b : m_throttle_options) b->setEnabled(false);
  {
    const QSignalBlocker block(m_rpm_slider);
    m_rpm_slider->setInvertedAppearance(false);
    m_rpm_slider->setRange(0, 32767);
    m_rpm_slider->setValue(0);
    m_rpm_slider->setSingleStep(1);
    m_rpm_slider->setPageStep(10);
  }
  m_rpm_slider->setEnabled(false);
  m_tach_label->setText(QString());
  for (QPushButton* b : {m_done_button, m_pedal_play_button, m_slider_play_button}) b->setEnabled(true);
  m_stop_play_button->setEnabled(false);
  m_map->ClearSent();
  for (int i = 0; i < kSlotCount; ++i) m_map->SetRecordingName(i, QString());
  ShowComparison(AbView{});
  GridChanged();
}

void EditorWindow::ShowComparison(const AbView& view) {
  // A switch or a copy may show other recordings: their engine speeds beside the slots.
  m_core.Prep().RecordingsChanged();
  m_ab_switch->setText(view.blind ? "X" : SideName(view.shown));
  {
    // What the core shows, without running its handlers again.
    const QSignalBlocker block_match(m_match_loudness);
    const QSignalBlocker block_blind(m_blind);
    m_match_loudness->setChecked(view.match_loudness);
    m_blind->setChecked(view.blind);
  }
  m_answer_a->setEnabled(view.blind && view.answer_open);
  m_answer_b->setEnabled(view.blind && view.answer_open);
  // What is heard, in words and a colour of its own, as the map's legend names it.
  const QString heard = view.blind ? "X" : SideName(view.shown);
  m_ab_heard->setText("Hearing " + heard);
  QPalette badge = m_ab_heard->palette();
  badge.setColor(QPalette::Window, view.blind                   ? QColor(96, 96, 96)
                                   : view.shown == AbSide::A ? QColor(28, 96, 170)
                                                             : QColor(196, 92, 0));
  badge.setColor(QPalette::WindowText, Qt::white);
  m_ab_heard->setPalette(badge);
  m_map->SetOtherName(view.compared ? QString(SideName(OtherSide(view.shown))) : QString());
  QStringList lines;
  if (view.blind)
    lines << (view.answer_open ? QString("Try %1: is X A or B? Press A or B").arg(view.blind_try)
                               : QString("Answered; press X (%1) for the next try")
                                     .arg(QKeySequence(kAbSwitchKey).toString(QKeySequence::NativeText)));
  else if (!view.score.empty())
    lines << "Blind: " + Bytes(view.score);
  if (view.match_loudness && !view.loudness.empty()) lines << "Matched: " + Bytes(view.loudness);
  m_ab_status->setText(lines.join("\n"));
  GridChanged();
}

void EditorWindow::ShowEditor() {
  if (!m_open) {
    ResetControls();
    m_open = true;
    m_core.FormLoad();
    if (!m_open) return;  // closed again: the pedal input could not start
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
      QRect frame = frameGeometry();
      frame.moveCenter(screen->availableGeometry().center());
      move(frame.topLeft());
    }
  }
  show();
  activateWindow();
}

void EditorWindow::SoundClick(int slot) {
  const std::string folder = m_core.Car().SoundDir();
  hide();
  PickerHooks hooks;
  hooks.SetHint = [this](int16_t s, const std::string& hint) { SetSoundHint(s, hint); };
  hooks.ShowEditor = [this] {
    ShowEditor();
    m_core.Prep().RecordingsChanged();
  };
  OpenFilePicker(m_core.Setting(), m_bank, m_host, folder, static_cast<int16_t>(slot), std::move(hooks));
}

std::string EditorWindow::BoxText(int column, int row) const {
  const QByteArray bytes = Box(column, row)->text().toLocal8Bit();
  return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}

void EditorWindow::SetBoxText(int column, int row, const std::string& text) { Box(column, row)->setText(Bytes(text)); }

void EditorWindow::FocusBox(int column, int row) {
  QLineEdit* box = Box(column, row);
  box->setFocus(Qt::OtherFocusReason);
  box->selectAll();
}

bool EditorWindow::EnableTicked(int slot) const { return m_enable_boxes[slot]->isChecked(); }

bool EditorWindow::ThrottleSelected(int index) const { return m_throttle_options[index]->isChecked(); }

void EditorWindow::SetControlEnabled(EditorControl control, bool enabled) {
  QWidget* w = nullptr;
  switch (control) {
    case EditorControl::CmdPedalPlay:
      w = m_pedal_play_button;
      break;
    case EditorControl::CmdSliderPlay:
      w = m_slider_play_button;
      break;
    case EditorControl::CmdStopPlay:
      w = m_stop_play_button;
      break;
    case EditorControl::CmdDone:
      w = m_done_button;
      break;
    case EditorControl::OptThrottle0:
      w = m_throttle_options[0];
      break;
    case EditorControl::OptThrottle1:
      w = m_throttle_options[1];
      break;
    case EditorControl::HScroll1:
      w = m_rpm_slider;
      break;
    case EditorControl::Frame1:
      w = m_grid_frame;
      // The preparation writes the grid: it waits with it while a preview plays.
      m_prepare_frame->setEnabled(enabled);
      break;
    case EditorControl::Frame2:
      w = m_slider_frame;
      break;
  }
  w->setEnabled(enabled);
  if (control == EditorControl::CmdSliderPlay) {
    UpdateRenderEnabled();
    // The settings stay as they are while a preview plays: only the switch changes what is heard.
    m_copy_a_to_b->setEnabled(enabled);
    m_copy_b_to_a->setEnabled(enabled);
  }
  // The button that started a preview is disabled under the focus: Stop Play, which
  // Return then presses, takes it.
  if (control == EditorControl::CmdStopPlay && enabled) m_stop_play_button->setFocus(Qt::OtherFocusReason);
}

int32_t EditorWindow::ScrollValue() const { return m_rpm_slider->value(); }

void EditorWindow::SetScrollRange(int16_t minimum, int16_t maximum, int16_t small_change, int16_t large_change) {
  // A minimum above the maximum makes a reversed bar: its left end is the minimum.
  m_rpm_slider->setInvertedAppearance(minimum > maximum);
  m_rpm_slider->setRange(std::min(minimum, maximum), std::max(minimum, maximum));
  m_rpm_slider->setSingleStep(small_change);
  m_rpm_slider->setPageStep(large_change);
}

void EditorWindow::SetTach(const std::string& text) { m_tach_label->setText(Bytes(text)); }

void EditorWindow::ShowSent(int16_t engine_rpm, const PassSent& sent) { m_map->ShowSent(engine_rpm, sent); }

void EditorWindow::ClearSent() { m_map->ClearSent(); }

void EditorWindow::GridChanged() {
  m_map->Invalidate();
  UpdateRenderEnabled();
}

void EditorWindow::UpdateRenderEnabled() {
  // A render plays what the grid holds: only from the idle window and a valid grid.
  m_render_button->setEnabled(m_slider_play_button->isEnabled() && m_core.GridProblem().empty() &&
                              m_core.GridValues().has_value());
}

void EditorWindow::RenderClick() {
  const std::optional<SoundParamTable> values = m_core.GridValues();
  if (!values) return;
  if (m_core.Comparison().View().compared) {
    // A, B or both, from one sweep over both settings' range.
    std::vector<NamedRender> renders;
    for (AbSide side : {AbSide::A, AbSide::B})
      if (std::optional<RenderRequest> request = m_core.Comparison().SweepOf(side))
        renders.push_back({SideName(side), *request});
    RunRenderDialog(this, renders, &m_host);
    return;
  }
  std::array<std::string, kSlotCount> paths;
  const std::string folder = m_core.Car().SoundDir();
  for (int s = 0; s < kSlotCount; ++s) paths[s] = folder + m_core.Setting().SoundFileNames[s];
  RenderRequest request = SliderSweepRequest(*values, paths, BuiltInCrossfadeTable(), std::string());
  request.enabled = m_core.EnableBoxes();
  request.on_throttle = ThrottleSelected(0);
  RunRenderDialog(this, request, &m_host);
}

void EditorWindow::SetSoundHint(int slot, const std::string& text) {
  // The hint is the recording's file name, first, then what a check of the file finds;
  // the map's legend shows the same.
  std::string detail;
  try {
    detail = RecordingCheckSummary(CheckRecordingFile(m_core.Car().SoundDir() + text));
  } catch (const Failure& failure) {
    detail = failure.what();
  }
  m_sound_buttons[slot]->setToolTip(Bytes(text) + "\n" + Bytes(detail));
  m_map->SetRecordingName(slot, Bytes(text), Bytes(detail));
}

void EditorWindow::SetModChassisCaption(const std::string& text) { m_mod_chassis_label->setText(Bytes(text)); }

void EditorWindow::HideLoader() { m_loader.hide(); }

void EditorWindow::ShowLoader() { m_loader.ShowCentred(); }

void EditorWindow::CloseEditor() {
  m_open = false;
  hide();
}

void EditorWindow::closeEvent(QCloseEvent* event) {
  // Done is the only way back to the Loader; a window manager's close is refused.
  event->ignore();
}

}  // namespace vornak
