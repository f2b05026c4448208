// Built without the precompiled Qt headers (see src/CMakeLists.txt) and
// with Qt's keywords off, so GIO's `signals` members stay names.
#define QT_NO_KEYWORDS
#include "Views/App/GioApplications.h"

#include <gio/gio.h>

#include <memory>

namespace frondel::GioApplications {

namespace {

struct ObjectUnref
{
    void operator()(gpointer object) const { g_object_unref(object); }
};
template <typename T>
using Owned = std::unique_ptr<T, ObjectUnref>;

struct FreeString
{
    void operator()(gchar *text) const { g_free(text); }
};
using OwnedString = std::unique_ptr<gchar, FreeString>;

// The file's content type, sniffed from its name and first bytes.
OwnedString contentType(const QString &path)
{
    const QByteArray native = path.toLocal8Bit();
    Owned<GFile> file(g_file_new_for_path(native.constData()));
    Owned<GFileInfo> info(g_file_query_info(file.get(), G_FILE_ATTRIBUTE_STANDARD_CONTENT_TYPE,
                                            G_FILE_QUERY_INFO_NONE, nullptr, nullptr));
    if (info) {
        if (const char *type = g_file_info_get_content_type(info.get()))
            return OwnedString(g_strdup(type));
    }
    return OwnedString(g_content_type_guess(native.constData(), nullptr, 0, nullptr));
}

Desktop::Application describe(GAppInfo *app)
{
    const char *id = g_app_info_get_id(app);
    const char *name = g_app_info_get_name(app);
    return Desktop::Application{QString::fromUtf8(id ? id : ""), QString::fromUtf8(name ? name : "")};
}

} // namespace

std::optional<Desktop::Application> defaultFor(const QString &path)
{
    const OwnedString type = contentType(path);
    if (!type)
        return std::nullopt;
    Owned<GAppInfo> app(g_app_info_get_default_for_type(type.get(), FALSE));
    if (!app)
        return std::nullopt;
    return describe(app.get());
}

QList<Desktop::Application> allFor(const QString &path)
{
    QList<Desktop::Application> result;
    const OwnedString type = contentType(path);
    if (!type)
        return result;
    GList *apps = g_app_info_get_all_for_type(type.get());
    for (GList *node = apps; node; node = node->next)
        result.append(describe(G_APP_INFO(node->data)));
    g_list_free_full(apps, g_object_unref);
    return result;
}

void launch(const QString &path, const QString &applicationID)
{
    const OwnedString type = contentType(path);
    if (!type)
        return;
    const QByteArray wanted = applicationID.toUtf8();
    GList *apps = g_app_info_get_all_for_type(type.get());
    for (GList *node = apps; node; node = node->next) {
        GAppInfo *app = G_APP_INFO(node->data);
        const char *id = g_app_info_get_id(app);
        if (!id || wanted != id)
            continue;
        Owned<GFile> file(g_file_new_for_path(path.toLocal8Bit().constData()));
        GList files{file.get(), nullptr, nullptr};
        GError *error = nullptr;
        // GIO substitutes the file into the application's Exec line as one
        // argument; no shell runs.
        g_app_info_launch(app, &files, nullptr, &error);
        if (error)
            g_error_free(error); // the desktop reports nothing on a failed launch
        break;
    }
    g_list_free_full(apps, g_object_unref);
}

void openDefault(const QString &path)
{
    Owned<GFile> file(g_file_new_for_path(path.toLocal8Bit().constData()));
    OwnedString uri(g_file_get_uri(file.get()));
    GError *error = nullptr;
    g_app_info_launch_default_for_uri(uri.get(), nullptr, &error);
    if (error)
        g_error_free(error); // nothing to report: the desktop simply opens nothing
}

} // namespace frondel::GioApplications
