#include "vp8meta.h"

namespace kortc::webrtc {

namespace {

// VP8's payloader writes the temporal layer fields from this meta, which
// GStreamer's VP8 plugin registers when it loads; without that plugin it is
// registered here.
bool Vp8MetaRegistered()
{
    static const bool registered = [] {
        if (gst_meta_get_info("GstVP8Meta"))
            return true;
        if (GstElementFactory* factory = gst_element_factory_find("vp8enc")) {
            if (GstPluginFeature* loaded = gst_plugin_feature_load(GST_PLUGIN_FEATURE(factory)))
                gst_object_unref(loaded);
            gst_object_unref(factory);
        }
        if (gst_meta_get_info("GstVP8Meta"))
            return true;
        static const gchar* tags[] = {nullptr};
        return gst_meta_register_custom("GstVP8Meta", tags, nullptr, nullptr, nullptr) != nullptr;
    }();
    return registered;
}

} // namespace

bool MarkTemporalLayer(GstBuffer* buf, int layer)
{
    if (!buf || layer < 0 || !Vp8MetaRegistered())
        return false;
    GstCustomMeta* meta = gst_buffer_add_custom_meta(buf, "GstVP8Meta");
    if (!meta)
        return false;
    // Each upper frame refers only to the base frame before it (a layer
    // sync point) and nothing refers to it (droppable: the N bit).
    gst_structure_set(gst_custom_meta_get_structure(meta), "use-temporal-scaling", G_TYPE_BOOLEAN, TRUE, "layer-sync",
                      G_TYPE_BOOLEAN, gboolean(layer > 0), "layer-id", G_TYPE_UINT, guint(layer), "tl0picidx",
                      G_TYPE_UINT, 0u, nullptr);
    if (layer > 0)
        GST_BUFFER_FLAG_SET(buf, GST_BUFFER_FLAG_DROPPABLE);
    return true;
}

} // namespace kortc::webrtc
