#include "plugins/stand_ins.h"

namespace plugins {

void register_stand_in_plugins() {
  platform::register_plugin(platform::ad_network_plugin_name, make_ad_network_stand_in);
  platform::register_plugin(platform::analytics_plugin_name, make_analytics_stand_in);
  platform::register_plugin(platform::review_plugin_name, make_review_stand_in);
}

}  // namespace plugins
