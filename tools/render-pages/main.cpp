// Renders the companion, the scene card and every dashboard page offscreen
// into PNGs, so a change to the drawing can be checked pixel by pixel:
//
//   render-pages OUTPUT_DIR
//   render-pages --compare DIR_A DIR_B
//
// The first form needs no display: it runs on Qt's offscreen platform with its
// own throwaway home and settings, in UTC and the C locale, and holds the
// animation clock still, so two runs of one build write identical files. The
// second prints, per image, whether the two folders agree and exits non-zero
// when any image differs or is missing from one side.
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QWidget>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <set>
#include <vector>

#include "app/PimController.h"
#include "app/WindowFactory.h"
#include "companion/CompanionView.h"
#include "companion/Mascot.h"
#include "dashboard/Dashboard.h"
#include "dashboard/pages/CustomizePage.h"
#include "dashboard/widgets/SceneCard.h"
#include "model/FocusPhase.h"
#include "model/PimModel.h"
#include "platform/core/Defaults.h"
#include "platform/desktop/Accessibility.h"
#include "platform/ui/MediaClock.h"

using namespace pim;

namespace {

// The animation clock's reading while views are set up; a nap started now
// shows its "Z"s at `kClockOrigin + t` when drawn at that reading.
constexpr double kClockOrigin = 1000;

// Takes the union of the PNG names in both folders, then judges one name at a time, so a file
// present on one side only is still reported. The result doubles as the process exit code: 0 when
// no name was counted as differing, 1 otherwise.
int compareFolders(const QString& a, const QString& b) {
    const QStringList filters{QStringLiteral("*.png")};
    // A std::set merges a name found in both folders into one entry and gives the report the same
    // sorted order on each run.
    std::set<QString> names;
    for (const QString& folder : {a, b}) {
        for (const QString& name : QDir(folder).entryList(filters, QDir::Files)) {
            names.insert(name);
        }
    }
    int differing = 0;
    for (const QString& name : names) {
        const QString left = a + '/' + name;
        const QString right = b + '/' + name;
        if (!QFile::exists(left) || !QFile::exists(right)) {
            // The name came from at least one of the two listings, so if the left file exists it
            // is the right folder that lacks it, and the other way round.
            std::printf("%s: missing in %s\n", qPrintable(name), qPrintable(QFile::exists(left) ? b : a));
            ++differing;
            continue;
        }
        // Both sides are brought to the same 32-bit, non-premultiplied layout. The scan lines can
        // then be read as QRgb, and two PNGs stored in different pixel formats still match if
        // their colours do.
        const QImage x = QImage(left).convertToFormat(QImage::Format_ARGB32);
        const QImage y = QImage(right).convertToFormat(QImage::Format_ARGB32);
        // This check has to come before the pixel loop, which uses the width and height of x to
        // index into the rows of y.
        if (x.size() != y.size()) {
            std::printf("%s: sizes differ (%dx%d vs %dx%d)\n", qPrintable(name), x.width(), x.height(),
                        y.width(), y.height());
            ++differing;
            continue;
        }
        long pixels = 0;
        int maxDelta = 0;
        for (int row = 0; row < x.height(); ++row) {
            const auto* p = reinterpret_cast<const QRgb*>(x.constScanLine(row));
            const auto* q = reinterpret_cast<const QRgb*>(y.constScanLine(row));
            for (int col = 0; col < x.width(); ++col) {
                if (p[col] == q[col]) {
                    continue;
                }
                ++pixels;
                // Keeps the largest gap seen in a single channel over the whole image, not a sum.
                // A pixel going from (10, 20, 30, 255) to (12, 20, 25, 255) counts once in
                // `pixels` and offers 5 here, from the blue channel.
                maxDelta = std::max({maxDelta, std::abs(qRed(p[col]) - qRed(q[col])),
                                     std::abs(qGreen(p[col]) - qGreen(q[col])),
                                     std::abs(qBlue(p[col]) - qBlue(q[col])),
                                     std::abs(qAlpha(p[col]) - qAlpha(q[col]))});
            }
        }
        if (pixels == 0) {
            std::printf("%s: identical\n", qPrintable(name));
        } else {
            std::printf("%s: %ld pixels differ, max channel difference %d\n", qPrintable(name), pixels,
                        maxDelta);
            ++differing;
        }
    }
    std::printf("%zu images, %d differ or missing\n", names.size(), differing);
    return differing == 0 ? 0 : 1;
}

// Gives the pose's part of an output file name. The walk frame is included, as in "walk2", because
// the frames would otherwise overwrite one another's files.
QString poseName(Pose pose) {
    switch (pose.kind()) {
        case Pose::Kind::idle:
            return QStringLiteral("idle");
        case Pose::Kind::walk:
            return QStringLiteral("walk%1").arg(pose.frame());
        case Pose::Kind::reach:
            return QStringLiteral("reach");
        case Pose::Kind::nap:
            return QStringLiteral("nap");
    }
    return QStringLiteral("pose");
}

std::vector<Pose> allPoses() {
    return {Pose::idle, Pose::walk(0), Pose::walk(1), Pose::walk(2), Pose::walk(3), Pose::reach, Pose::nap};
}

// Stands in for the event loop, since main never calls exec(). Deferred deletes are sent
// explicitly because a plain processEvents() outside a running loop leaves them queued. It makes
// three rounds because handling one event, such as a show or a resize, can post further ones.
void settle() {
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
}

// Writes the images into one folder and keeps the running tallies that main reports at the end.
// The drawing methods share state: sceneCards() collects companion sizes in `pending_`, and
// dashboardCompanions() draws them, so they must be called in that order.
class Renderer {
  public:
    explicit Renderer(QString folder) : folder_(std::move(folder)) {}

    int written() const { return written_; }
    bool failed() const { return failed_; }

    // Works on a copy, so the caller's image keeps its own metadata. A failed write does not stop
    // the run: it is remembered in `failed_`, the remaining images are still attempted, and main
    // turns the flag into exit code 1.
    void save(const QImage& image, const QString& name) {
        // Fixed metadata, so the files compare byte for byte.
        QImage copy = image;
        // PNG stores the pixel density, which could otherwise follow the screen the image was made
        // for. 2835 dots per metre is about 72 per inch (2835 × 0.0254).
        copy.setDotsPerMeterX(2835);
        copy.setDotsPerMeterY(2835);
        for (const QString& key : copy.textKeys()) {
            copy.setText(key, QString());
        }
        if (!copy.save(folder_ + '/' + name + QStringLiteral(".png"), "PNG")) {
            std::fprintf(stderr, "could not write %s\n", qPrintable(name));
            failed_ = true;
        }
        ++written_;
    }

    // The widget alone on a transparent ground, as it composes over the desktop.
    static QImage transparent(QWidget& widget) {
        // The image is sized in device pixels, while the ratio set on the next line lets the
        // widget go on painting in its logical coordinates. At a ratio of 2, a 100x80 widget gets
        // a 200x160 image.
        QImage image(widget.size() * widget.devicePixelRatioF(), QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(widget.devicePixelRatioF());
        // A newly made QImage has undefined contents, so without this fill, leftover memory would
        // show wherever the widget paints nothing.
        image.fill(Qt::transparent);
        // Passing DrawChildren alone leaves out DrawWindowBackground, which is in the default
        // flags and would fill the transparent ground with the window's background.
        widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        return image;
    }

    // A shown view of `size`: its nap animation starts at the clock's origin.
    void companions(const QSize& size, const QString& tag) {
        // Inside a window of its own, as the desktop companion is.
        QWidget host;
        host.setAttribute(Qt::WA_TranslucentBackground);
        host.resize(size);
        // The host is the parent and so deletes the view when it goes out of scope. The reference
        // below is valid only within this method.
        auto* made = new CompanionView(&host);
        made->setGeometry(host.rect());
        CompanionView& view = *made;
        host.show();
        settle();
        // Goes through every combination of pose, fur, accessory, facing and petting on one reused
        // view. All four setters run on each pass, so no picture depends on what the previous one
        // left behind.
        for (const Pose pose : allPoses()) {
            for (const Fur fur : Fur::allCases()) {
                for (const Accessory accessory : Accessory::allCases()) {
                    for (const double face : {1.0, -1.0}) {
                        for (const bool petting : {false, true}) {
                            view.setPose(pose);
                            view.setAppearance(fur, accessory);
                            view.setFace(face);
                            view.setPetting(petting);
                            settle();
                            // The last placeholder is empty for the plain picture, so a
                            // left-facing pair ends in "-left" and "-left-petting".
                            save(transparent(view),
                                 QStringLiteral("companion-%1-%2-%3-%4-%5%6")
                                     .arg(tag, poseName(pose), fur.rawValue(), accessory.rawValue(),
                                          face > 0 ? QStringLiteral("right") : QStringLiteral("left"),
                                          petting ? QStringLiteral("-petting") : QString()));
                        }
                    }
                }
            }
        }
        // The loops above end with petting switched on, and it has to be off for the nap pictures.
        view.setPetting(false);
        view.setAppearance(Fur::honey, Accessory::bow);
        for (const bool reduce : {false, true}) {
            Accessibility::setReduceMotionOverride(reduce);
            for (const double face : {1.0, -1.0}) {
                // Passing through idle first makes each round enter the nap anew. The clock reads
                // kClockOrigin at that moment, so the phases below are measured from the start of
                // this nap and not of an earlier one.
                view.setPose(Pose::idle);
                view.setFace(face);
                settle();
                view.setPose(Pose::nap);
                settle();
                for (const double t : kPhases) {
                    // Moves the held clock rather than waiting, so a phase of 0.7 is drawn at a
                    // reading of exactly 1000.7. transparent() paints at once, so the picture is
                    // taken at that reading.
                    MediaClock::setNowOverride(kClockOrigin + t);
                    save(transparent(view),
                         QStringLiteral("companion-%1-nap-phase%2-%3%4")
                             .arg(tag, phaseName(t),
                                  face > 0 ? QStringLiteral("right") : QStringLiteral("left"),
                                  reduce ? QStringLiteral("-reduced") : QString()));
                }
                // Without this the next nap would start at the last phase's reading, 1002.9, and
                // its phases would no longer be offsets from the start.
                MediaClock::setNowOverride(kClockOrigin);
            }
        }
        // The override is global, so it is put back for the scene cards and dashboard pages drawn
        // later.
        Accessibility::setReduceMotionOverride(false);
    }

    // Draws 2 sizes × 4 scales × 4 poses, with a fresh host and card for each. A nap yields four
    // pictures and the other poses one each, so this makes 2 × 4 × (3 + 4) = 56 images. It also
    // gathers the sizes that dashboardCompanions() needs.
    void sceneCards() {
        // The empty optional stands for a card given no preview scale; its files carry "full"
        // where the others carry the scale to three decimals.
        const std::vector<std::optional<double>> scales{std::nullopt,
                                                        CustomizePage::previewScale(CompanionSize::small),
                                                        CustomizePage::previewScale(CompanionSize::medium),
                                                        CustomizePage::previewScale(CompanionSize::large)};
        for (const QSize size : {QSize(420, 266), QSize(300, 200)}) {
            for (const std::optional<double>& scale : scales) {
                for (const Pose pose : {Pose::idle, Pose::walk(1), Pose::reach, Pose::nap}) {
                    MascotArtwork artwork;
                    artwork.pose = pose;
                    artwork.fur = Fur::eucalyptus;
                    artwork.accessory = Accessory::glasses;
                    QWidget host;
                    host.resize(size);
                    auto* card = new SceneCard(QStringLiteral("A quiet hill"),
                                               QStringLiteral("Time to focus."), artwork, scale, &host);
                    card->setGeometry(host.rect());
                    host.show();
                    settle();
                    // Gives names such as "scene-420x266-full-walk1"; a nap adds its phase, as in
                    // "scene-420x266-full-nap-phase0.7".
                    const QString base =
                        QStringLiteral("scene-%1x%2-%3-%4")
                            .arg(size.width())
                            .arg(size.height())
                            .arg(scale ? QString::number(*scale, 'f', 3) : QStringLiteral("full"),
                                 poseName(pose));
                    if (pose == Pose::nap) {
                        for (const double t : kPhases) {
                            MediaClock::setNowOverride(kClockOrigin + t);
                            save(transparent(host), base + QStringLiteral("-phase") + phaseName(t));
                        }
                        MediaClock::setNowOverride(kClockOrigin);
                    } else {
                        save(transparent(host), base);
                    }
                    // Companion views at the scene's sizes, for a closer look.
                    if (size == QSize(420, 266) && pose == Pose::idle) {
                        // toAlignedRect() rounds outwards to whole pixels, so a fractional frame
                        // is never cut short at its edges.
                        const QSize side =
                            SceneCard::companionFrame(QSizeF(size), pose, scale).toAlignedRect().size();
                        // insert() reports true only the first time a size is seen. Two scales
                        // that round to the same size therefore queue it once, and the same files
                        // are not drawn twice.
                        if (companionSizes_.insert({side.width(), side.height()}).second) {
                            pending_.push_back(side);
                        }
                    }
                }
            }
        }
    }

    // Does nothing unless sceneCards() has run before, as `pending_` is filled there. The size
    // serves as the tag, which keeps these files apart from those main tags with a CompanionSize.
    void dashboardCompanions() {
        for (const QSize& side : pending_) {
            companions(side, QStringLiteral("%1x%2").arg(side.width()).arg(side.height()));
        }
    }

    // Offsets added to kClockOrigin. Public because Pages::render() uses the same phases for the
    // napping dashboard.
    static constexpr double kPhases[] = {0, 0.7, 1.3, 2.9};

  private:
    // One fixed decimal, so 0 becomes "0.0" and the names line up with those Pages builds for its
    // own phases.
    static QString phaseName(double t) { return QString::number(t, 'f', 1); }

    QString folder_;
    int written_ = 0;
    bool failed_ = false;
    std::set<std::pair<int, int>> companionSizes_;
    std::vector<QSize> pending_;
};

// A model over a throwaway settings suite and a controller over this desktop's
// services (the process runs with its own home, so nothing real is touched).
class Pages {
  public:
    // Built from the bottom up: the model works over the settings and the controller over the
    // model. The renderer is held by reference and must outlive this object.
    explicit Pages(Renderer& renderer) : renderer_(renderer) {
        defaults_ = Defaults::suite(QStringLiteral("render-pages"));
        model_ = std::make_unique<PimModel>(defaults_);
        controller_ = std::make_unique<PimController>(*model_);
        WindowFactory factory;
        // Captures `this` to note the dashboard in `dashboard_` when the controller asks for one;
        // shoot() relies on that pointer. The factory must be in place before openDashboard() is
        // called.
        factory.dashboard = [this](PimController& controller) -> QWidget* {
            auto* made = new Dashboard(*model_, controller, nullptr, Instant::now());
            dashboard_ = made;
            return made;
        };
        controller_->setWindowFactory(factory);
        controller_->openDashboard();
        settle();
    }

    // Takes things down in the reverse order of construction, because the controller refers to the
    // model and the model to the settings. The explicit resets let the stored domain be removed
    // last, once this object has let go of all three.
    ~Pages() {
        controller_.reset();
        model_.reset();
        defaults_.reset();
        Defaults::removePersistentDomain(QStringLiteral("render-pages"));
    }

    // Runs the whole series once per language on the same model and controller. Each step
    // therefore has to undo what the one before it left: state() does so through reset(), and the
    // nap is toggled back by hand.
    void render() {
        for (const Language language : {Language::english, Language::spanish}) {
            const QString lang = language == Language::english ? QStringLiteral("en") : QStringLiteral("es");
            // Clearing `welcomed` again matters for the second language, because the first pass
            // has already set it to true.
            model_->updatePreferences([language](Preferences& p) {
                p.language = language;
                p.welcomed = false;
            });
            settle();
            shoot(QStringLiteral("welcome-") + lang);
            model_->updatePreferences([](Preferences& p) { p.welcomed = true; });
            settle();

            // The setter is empty because reset(), which state() calls first, already produces the
            // stopped clock.
            state(QStringLiteral("stopped"), lang, [] {});
            state(QStringLiteral("running"), lang, [this] { run(); });
            state(QStringLiteral("paused"), lang, [this] {
                FocusClock clock = model_->clock();
                clock.taskDescription = QStringLiteral("Write the report");
                // In seconds, so 12 minutes 34 seconds. The clock is given a remainder without
                // being started, unlike in run(), so the picture does not depend on the time of
                // the shot.
                clock.remaining = 754;
                model_->setClock(clock);
            });
            state(QStringLiteral("resting"), lang, [this] { controller_->startBreak(); });
            // Fixed instants: the same pictures on any day.
            state(QStringLiteral("recorded"), lang, [this] { record(Instant::fromDateTime(kRecordedDay)); });
            // The past week: the chart's bars keep their heights, but its day
            // names follow today's date, so compare these within one day.
            state(QStringLiteral("thisweek"), lang, [this] {
                // Today's midnight in UTC, as record() expects a midnight and adds its hours to
                // it.
                record(Instant::fromDateTime(
                    QDateTime(QDateTime::currentDateTimeUtc().date(), QTime(0, 0), Qt::UTC)));
            });

            // Napping: the scene card's "Z"s at fixed phases.
            reset();
            // This is a toggle, not a setter, so it must stay paired with the one after the loop;
            // otherwise the second language would begin with the companion asleep.
            controller_->toggleCompanionSleep();
            settle();
            for (const Page page : {Page::focus, Page::customize}) {
                controller_->setPage(page);
                for (const double t : Renderer::kPhases) {
                    // The reading is held through the whole of shoot(), including its resizes and
                    // settling, so both window sizes show the same phase.
                    MediaClock::setNowOverride(kClockOrigin + t);
                    shoot(
                        QStringLiteral("%1-%2-napping-phase%3").arg(rawValue(page), lang).arg(t, 0, 'f', 1));
                }
                MediaClock::setNowOverride(kClockOrigin);
            }
            controller_->toggleCompanionSleep();
            settle();
        }
    }

  private:
    // Returns to a stopped clock and empty histories, whatever the last state was. A break is
    // ended through the controller first, and only when one is running, before the clock itself is
    // reset.
    void reset() {
        if (model_->clock().phase == FocusPhase::rest) {
            controller_->endBreak();
        }
        controller_->resetClock();
        model_->setFocusHistory({});
        model_->setGuardHistory({});
        settle();
    }

    void run() {
        // Half a second off a whole second, so a tick during the shot shows the same text.
        FocusClock clock = model_->clock();
        clock.taskDescription = QStringLiteral("Write the report");
        // Works on a copy of the clock that reaches the model only through setClock(). The
        // deadline and remainder are written after start(), so the values below are the ones that
        // hold.
        clock.start(Instant::now().adding(-0.5), clock.taskDescription);
        // 1234.5 seconds ahead, or 20 minutes 34.5 seconds. If 0.4 seconds pass before the shot,
        // 1234.1 remain and the whole-second part is still 1234.
        clock.deadline = Instant::now().adding(1234.5);
        clock.remaining = 1234.5;
        model_->setClock(clock);
    }

    // Given in UTC explicitly because this static is initialised before main runs, and so before
    // isolate() sets the time zone.
    inline static const QDateTime kRecordedDay{QDate(2024, 3, 11), QTime(0, 0), Qt::UTC};

    // Focus blocks on the seven days up to `today` (a midnight) and three closed tabs on it.
    void record(Instant today) {
        // The ids and times are computed from the loop counters and never random, so the same
        // `today` gives the same records on each run.
        std::vector<FocusRecord> focus;
        // Indexed by days before `today`, so 25 belongs to today and the 0 leaves an empty day two
        // days back. Divided into blocks of 25 minutes, this makes 1 + 2 + 0 + 3 + 1 + 4 + 2 = 13
        // records.
        const int minutes[] = {25, 50, 0, 75, 25, 100, 50};
        for (int day = 0; day < 7; ++day) {
            for (int block = 0; block < minutes[day] / 25; ++block) {
                FocusRecord record;
                // The number is padded to the twelve digits of a UUID's last group: day 3, block 2
                // ends in 000000000032. Ids stay unique as long as a day has no more than ten
                // blocks.
                record.id = QUuid(
                    QStringLiteral("{00000000-0000-4000-8000-%1}").arg(day * 10 + block, 12, 10, QChar('0')));
                // Blocks start at 9:00 and follow every half hour. Day 3, block 2 falls three days
                // before `today` at 10:00. Whole days of 86400 seconds stay on midnight because
                // UTC has no clock changes.
                record.date = today.adding(-86400.0 * day + 9 * 3600 + block * 1800);
                record.minutes = 25;
                record.taskDescription = QStringLiteral("Block %1").arg(block + 1);
                focus.push_back(record);
            }
        }
        model_->setFocusHistory(focus);
        std::vector<GuardRecord> guard;
        const QString domains[] = {QStringLiteral("news.example"), QStringLiteral("video.example"),
                                   QStringLiteral("social.example")};
        for (int i = 0; i < 3; ++i) {
            GuardRecord record;
            // The fourth group is 9000 here and 8000 for focus records, so the two kinds never
            // share an id.
            record.id = QUuid(QStringLiteral("{00000000-0000-4000-9000-%1}").arg(i, 12, 10, QChar('0')));
            // The three tabs fall at 10:00, 10:10 and 10:20 on `today`.
            record.date = today.adding(10 * 3600 + i * 600);
            record.domain = domains[i];
            record.browserName = QStringLiteral("Chromium");
            guard.push_back(record);
        }
        model_->setGuardHistory(guard);
    }

    // Resets first and then applies `set` once, so a state starts from the same base wherever it
    // stands in the series, and all pages are shot from that one setup.
    void state(const QString& name, const QString& lang, const std::function<void()>& set) {
        reset();
        set();
        settle();
        for (const Page page : allPages()) {
            controller_->setPage(page);
            shoot(QStringLiteral("%1-%2-%3").arg(rawValue(page), lang, name));
        }
    }

    // Takes two window sizes, and for each the window plus, when there is a current page, its full
    // column. For "welcome-en" the first pair is "dashboard-welcome-en-680x530" and the same name
    // with "-column".
    void shoot(const QString& name) {
        for (const QSize size : {QSize(680, 530), QSize(880, 669)}) {
            QWidget* window = dashboard_->window();
            window->resize(size);
            // The resize reaches the layouts through events, so grabbing before they are handled
            // could catch the old arrangement.
            settle();
            renderer_.save(
                window->grab().toImage(),
                QStringLiteral("dashboard-%1-%2x%3").arg(name).arg(size.width()).arg(size.height()));
            // The whole page column too, for what lies below the fold.
            if (QWidget* page = dashboard_->currentPage()) {
                // Grabbing the page widget itself gives its full height, whereas the window grab
                // is clipped to what is scrolled into view.
                renderer_.save(page->grab().toImage(), QStringLiteral("dashboard-%1-%2x%3-column")
                                                           .arg(name)
                                                           .arg(size.width())
                                                           .arg(size.height()));
            }
        }
    }

    Renderer& renderer_;
    std::shared_ptr<Defaults> defaults_;
    std::unique_ptr<PimModel> model_;
    std::unique_ptr<PimController> controller_;
    // A QPointer because this class does not own the dashboard: it turns null by itself if the
    // widget is destroyed elsewhere.
    QPointer<Dashboard> dashboard_;
};

// Everything that could make two runs differ, fixed before Qt starts.
void isolate(const QByteArray& home) {
    // Qt picks its platform plugin while the application object is constructed, so this has no
    // effect if set later.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("TZ", "UTC");
    qputenv("LANG", "C.UTF-8");
    qputenv("LC_ALL", "C.UTF-8");
    qputenv("LANGUAGE", "C");
    // Scaling and font settings inherited from the caller's desktop would change the pixel sizes
    // and text of the images.
    qunsetenv("QT_SCALE_FACTOR");
    qunsetenv("QT_SCREEN_SCALE_FACTORS");
    qunsetenv("QT_FONT_DPI");
    qputenv("HOME", home);
    // Each variable gets a folder of its own under the temporary home, such as "xdg_config_home",
    // so a value inherited from the caller cannot lead back to real settings.
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"}) {
        const QByteArray folder = home + '/' + QByteArray(name).toLower();
        QDir().mkpath(QString::fromLocal8Bit(folder));
        qputenv(name, folder);
    }
    const QByteArray runtime = home + "/runtime";
    QDir().mkpath(QString::fromLocal8Bit(runtime));
    // Owner-only access is what the XDG base directory rules require of a runtime folder, and Qt
    // checks for it.
    QFile::setPermissions(QString::fromLocal8Bit(runtime),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", runtime);
    // With these gone, libraries that look for a display or session bus in the environment do not
    // find the caller's.
    qunsetenv("DISPLAY");
    qunsetenv("WAYLAND_DISPLAY");
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    // Makes the C library read TZ again, in case it had already taken up the earlier zone.
    tzset();
}

}  // namespace

int main(int argc, char** argv) {
    // Read straight from argv because no application object exists yet: the comparison never needs
    // one, and isolate() has to run before one is made.
    const QStringList args = [&] {
        QStringList list;
        for (int i = 1; i < argc; ++i) {
            list << QString::fromLocal8Bit(argv[i]);
        }
        return list;
    }();
    if (args.size() == 3 && args[0] == QStringLiteral("--compare")) {
        return compareFolders(args[1], args[2]);
    }
    if (args.size() != 1 || args[0].startsWith('-')) {
        std::fprintf(stderr, "usage: render-pages OUTPUT_DIR\n       render-pages --compare DIR_A DIR_B\n");
        return 2;
    }
    // Resolved to an absolute path up front, so later writes do not depend on the working
    // directory.
    const QString output = QDir(args[0]).absolutePath();

    // Declared before the application, so it is destroyed after it; the folder is deleted only
    // once Qt has finished with the home inside it.
    QTemporaryDir home;
    if (!home.isValid()) {
        std::fprintf(stderr, "could not make a temporary home\n");
        return 1;
    }
    isolate(QFile::encodeName(home.path()));
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("render-pages"));
    app.setQuitOnLastWindowClosed(false);
    QLocale::setDefault(QLocale::c());

    if (!QDir().mkpath(output)) {
        std::fprintf(stderr, "could not make %s\n", qPrintable(output));
        return 1;
    }
    // Set before the first view exists, so animations begin at a known reading. Renderer and Pages
    // both return the clock to this value after moving it.
    MediaClock::setNowOverride(kClockOrigin);
    Accessibility::setReduceMotionOverride(false);

    Renderer renderer(output);
    for (const CompanionSize size : CompanionSize::allCases()) {
        renderer.companions(Mascot::panelSize(size).toSize(), size.rawValue());
    }
    renderer.sceneCards();
    renderer.dashboardCompanions();
    {
        // The inner scope destroys Pages before the last settle(), which then carries out any
        // deletions it left queued while the application still exists.
        Pages pages(renderer);
        pages.render();
    }
    settle();
    std::printf("%d images in %s\n", renderer.written(), qPrintable(output));
    return renderer.failed() ? 1 : 0;
}
