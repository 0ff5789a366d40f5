// The information report: the plug-in's local settings, then four service
// queries run at once on task threads, their lines printed on the main thread
// in a fixed order, then the system messages.
#include <unistd.h>

#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "platform/status/command_exit.h"
#include "platform/sync/handoff.h"
#include "platform/text/go_time.h"
#include "plugin/cf_util.h"
#include "plugin/containers_cf_plugin.h"
#include "plugin/info_report.h"
#include "plugin/namespace_info.h"
#include "plugin/service_request.h"
#include "terminal/streams.h"
#include "terminal/ui.h"

namespace kx {
namespace {

// Standard output while the report runs. A failing task claims it for good,
// so its failure is printed once, never beside another task's failure, and
// no report line follows it: the main thread and any other failing task
// wait here until the process has ended.
class ReportOutput {
 public:
  void Print(const std::string& text) {
    std::lock_guard<std::mutex> lock(mutex_);
    WriteStdout(text);
  }

  [[noreturn]] void EndProcess(const std::string& text, int status = 1) {
    mutex_.lock();
    WriteStdout(text);
    // A task thread has no recovery above it, and nothing may print after this: end here.
    _exit(status);
  }

 private:
  std::mutex mutex_;
};

ReportOutput& Output() {
  static ReportOutput output;
  return output;
}

void print_info(const std::string& title, const std::string& str) {
  Output().Print(InfoLine(title, str));
}

// The report's queries share the service commands' request but not their
// status test: a "401" fails with its body like every other status.
std::string QueryBody(Disk& disk, const std::string& api, const std::string& path) {
  ServiceReply reply = Request(disk, serviceBaseUrl(api) + path, "GET");
  if (!StatusHolds(reply.status, "200")) StdUI().FailedText("\n" + reply.body + "\n");
  return std::move(reply.body);
}

std::string get_tkr_api_version(Disk& disk, const std::string& api) {
  return VersionFromReply(QueryBody(disk, api, "/containers/version"));
}

std::string get_namespace(Disk& disk, const std::string& api) {
  return NamespaceFromReply(QueryBody(disk, api, "/registry/namespaces"));
}

std::vector<std::string> get_usage(Disk& disk, const std::string& api) {
  return UsageFromReply(QueryBody(disk, api, "/containers/usage"));
}

std::string get_ip_bind(Disk& disk, const std::string& api) {
  return BoundCountFromReply(QueryBody(disk, api, "/containers/floating-ips?all=true"));
}

void get_message(Disk& disk, const std::string& api) {
  const std::string text = MessagesFromReply(QueryBody(disk, api, "/containers/messages"));
  if (!text.empty()) WriteStdout(text);
}

// The report's task threads. The dispatcher's recovery covers the main
// thread only, so a task ends the process itself when its query fails: Failed
// stays quiet on the thread, and the report goes out once through Output().
class TaskGroup {
 public:
  TaskGroup() = default;
  TaskGroup(const TaskGroup&) = delete;
  TaskGroup& operator=(const TaskGroup&) = delete;

  // Only when the main thread unwinds before taking every value are threads
  // left here; the recovery then ends the process, and what the threads use
  // is their own (see runParallel).
  ~TaskGroup() {
    for (std::thread& task : tasks_) {
      if (task.joinable()) task.detach();
    }
  }

  void Start(std::function<void()> body) {
    try {
      tasks_.emplace_back([body = std::move(body)] { RunReportingFailure(body); });
    } catch (const std::system_error& fault) {
      Output().EndProcess(std::string(fault.what()) + "\n");
    }
  }

  void JoinAll() {
    for (std::thread& task : tasks_) task.join();
    tasks_.clear();
  }

 private:
  static void RunReportingFailure(const std::function<void()>& body) {
    std::string report;
    int status = 1;
    {
      QuietFailures quiet;
      try {
        body();
        return;
      } catch (const CommandAbort& abort) {
        report = FailedReport(abort.message());
      } catch (const CommandExit& ending) {
        report = ending.output();
        status = ending.status();
      } catch (const std::exception& fault) {
        report = std::string(fault.what()) + "\n";
      } catch (...) {
        report = "unexpected error\n";
      }
    }
    Output().EndProcess(report, status);
  }

  std::vector<std::thread> tasks_;
};

// Each hand-off takes one value without a buffer: a task that finishes early
// waits until the main thread takes its value.
struct Handoffs {
  Handoff<std::string> version;
  Handoff<std::string> name_space;
  Handoff<std::vector<std::string>> usage;
  Handoff<std::string> bound;
};

void runParallel(Disk& disk, const std::string& api) {
  // Shared with the tasks so that it outlives them whatever happens; each
  // task copies the service URL and shares nothing else but the disk, which
  // lives as long as the process.
  auto handoffs = std::make_shared<Handoffs>();
  TaskGroup tasks;
  tasks.Start([handoffs, &disk, api] { handoffs->version.Put(get_tkr_api_version(disk, api)); });
  tasks.Start([handoffs, &disk, api] { handoffs->name_space.Put(get_namespace(disk, api)); });
  tasks.Start([handoffs, &disk, api] { handoffs->usage.Put(get_usage(disk, api)); });
  tasks.Start([handoffs, &disk, api] { handoffs->bound.Put(get_ip_bind(disk, api)); });

  const std::vector<std::string> figures = handoffs->usage.Take();
  print_info("TKR API Version", handoffs->version.Take());
  print_info("namespace", handoffs->name_space.Take());
  for (size_t i = 0; i < kUsageTitles.size(); ++i) print_info(kUsageTitles[i], figures.at(i));
  print_info("Public IPs bound", handoffs->bound.Take());
  tasks.JoinAll();

  get_message(disk, api);
}

}  // namespace

void MultiCmd::Get_Info(const std::string& space_id, const std::string& space_name,
                        const std::string& org_id, const std::string& org_name,
                        const std::string& cf_api) {
  print_info("Date/Time", GoTimeTextNow());
  // "Debug mode" is the stored setting, not whether this run traces.
  const StoredConfig config = getConfig();
  print_info("Debug mode", config.debug_cli);
  print_info("TKR host/url", tkrHost);
  print_info("Registry host", config.reg_host);
  print_info("Nimbara api host/url", cf_api);
  if (!org_name.empty()) print_info("Nimbara Org", org_name + "(" + org_id + ")");
  if (!space_name.empty()) print_info("Nimbara Space", space_name + "(" + space_id + ")");
  print_info("TKR CLI Version", VersionText(GetMetadata().Version));
  runParallel(disk_, tkrHost);
}

}  // namespace kx
