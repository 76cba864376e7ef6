#pragma once
// The messages of the operations' answers, and the answers of the failures they have in
// common. For the services' sources, and the commands that tell their answers apart.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "service/dto.h"
#include "service/failure.h"
#include "service/shell_context.h"
#include "store/conf.h"
#include "store/data_dir.h"
#include "store/settings_store.h"

namespace lumoset {

// Answers where an operation cannot do its work.
inline constexpr char kDataDirUnusable[] = "数据目录不可用";
inline constexpr char kListingFailed[] = "读取目录失败";
inline constexpr char kRecordUnreadable[] = "读取工作空间配置失败";
inline constexpr char kInvalidName[] = "名称不合法";
inline constexpr char kSaveFailed[] = "保存配置失败";

inline constexpr char kWorkspaceExists[] = "目录已存在";
inline constexpr char kWorkspaceNotCreated[] = "创建目录失败";
inline constexpr char kNoFileChosen[] = "选择文件失败";
inline constexpr char kInstanceExists[] = "实例已存在";
inline constexpr char kInstanceNotCreated[] = "创建实例失败";
inline constexpr char kNoBrowserPath[] = "请选择浏览器可执行路径";
inline constexpr char kNoExecutable[] = "可执行程序不存在";
inline constexpr char kUnsupportedType[] = "不支持的浏览器类型";
// A program whose name names a browser of the other family than the workspace's type.
inline constexpr char kTypeDisagreesWithPath[] = "浏览器类型与浏览器路径不符";
inline constexpr char kStartFailed[] = "启动浏览器失败";
// A browser that ended with a failure status soon after its start: "浏览器启动后立即退出（状态 N）",
// then on lines of their own the last lines it wrote to its standard error, where it wrote any.
std::string exitedAtOnceText(int status, std::string_view errorLines);

// A command that only reads, run in a directory without conf.json and data/:
// "此目录中没有 Lumoset 的数据：<dir>". Nothing is made there.
std::string noDataText(std::string_view dir);

// Answers of the search for the default browser.
inline constexpr std::string_view kOpenFailed = "无法打开注册表项: ";
inline constexpr std::string_view kIdUnreadable = "无法获取注册表值: ";
inline constexpr std::string_view kCommandUnreadable = "无法读取注册表值: ";
inline constexpr char kEmptyDefaultCommand[] = "默认浏览器命令为空";

// Answers of the instances' lifecycle.
inline constexpr char kInstanceMissing[] = "实例不存在";
inline constexpr char kNotRunning[] = "实例未运行";
inline constexpr char kStillRunning[] = "实例正在运行，请先停止";
inline constexpr char kStopFailed[] = "停止实例失败";
inline constexpr char kNoTrash[] = "无法移到回收站";
inline constexpr char kDeleteFailed[] = "删除实例失败";
inline constexpr char kRenameFailed[] = "修改实例失败";
// A profile whose lock a process holds that is not the instance's browser (another user's, a
// program that took the lock, a browser of another profile): the state's word as the page and
// the status table show it, and the answer refusing to stop, restart, delete, rename or export
// the instance, "实例被其他程序占用（进程 <pid>）" (no pid where the system does not tell it).
// That process is never signalled.
inline constexpr char kOccupied[] = "被其他程序占用";
std::string occupiedText(int pid);
// The state's word with the holder's pid, as the page's 状态 shows it: "被其他程序占用（进程 <pid>）".
std::string occupiedByText(std::string_view pid);
// A start of a profile that a newer browser than the workspace's last wrote, which may drop what
// it does not know of the profile's databases: refused unless the caller asked the user first,
// with {"profileVersion","browserVersion"} as the answer's data. newerProfileText is the
// question asked, "配置文件来自更新版本的浏览器 (<profile>)，用当前浏览器 (<browser>) 打开可能丢失数据，仍要启动？".
// Its end from the browser's version on, newerProfileRisk, ends the page's question for many.
inline constexpr char kNewerProfile[] = "配置文件来自更新版本的浏览器";
std::string newerProfileText(std::string_view profileVersion, std::string_view browserVersion);
std::string newerProfileRisk(std::string_view browserVersion);
// The buttons of that question where a launcher asks it in a dialog (there is no terminal to
// refuse on), and of the dialog that tells a launcher's start failed.
inline constexpr char kAskCancel[] = "取消";
inline constexpr char kAskStart[] = "仍要启动";
inline constexpr char kAskDismiss[] = "确定";

// Logged when an instance directory made before profiles were private cannot be closed to
// other users; the work goes on.
inline constexpr char kProfileNotClosed[] = "无法限制其他用户访问实例目录";

// Answers of the launch settings.
inline constexpr char kSettingsUnreadable[] = "读取启动设置失败";
inline constexpr char kSettingsNotSaved[] = "保存启动设置失败";
inline constexpr char kUserJsNotWritten[] = "写入 Firefox 代理设置失败";
inline constexpr char kParallelStartsInvalid[] = "同时启动数应为 1 到 32 之间的整数";

// Answers of the instances' records and of acting on many at once.
inline constexpr char kStateUnreadable[] = "读取实例记录失败";
inline constexpr char kStateNotSaved[] = "保存实例记录失败";
inline constexpr char kInvalidSort[] = "排序方式不合法";
inline constexpr char kCancelled[] = "已取消";

// Answers of opening links.
inline constexpr char kUnsupportedLink[] = "不支持的链接";
// The link picker's: a window opened without a link, a rule the picker could not add, and
// opening a link without an instance while no workspace is chosen.
inline constexpr char kNoLink[] = "没有要打开的链接";
inline constexpr char kLinkRuleNotAdded[] = "添加链接规则失败";
inline constexpr char kNoWorkspaceChosen[] = "请先选择工作空间";
// Profiles that move: exporting, importing and copying an instance.
inline constexpr char kNoArchivePath[] = "请选择存档文件";
inline constexpr char kExportFailed[] = "导出实例失败";
inline constexpr char kImportFailed[] = "导入实例失败";
inline constexpr char kNotAnArchive[] = "不是 Lumoset 的实例存档";
inline constexpr char kArchiveTypeDiffers[] = "存档的浏览器类型与工作空间不同";
inline constexpr char kArchiveEntryRefused[] = "存档中有不能解开的条目";
inline constexpr char kArchiveTooLarge[] = "存档解开后过大";
inline constexpr char kArchiveTooMany[] = "存档中的条目过多";
// The answer's data of an export, a copy or an import from a browser that left links out (a
// profile carries none): "（已略过 N 个链接）".
std::string linksLeftOutText(std::uint64_t links);
// An archive's options for the browser's process: dropped unless the user keeps them (the
// command line's line before the list, and its hint), and an archive that changed since.
inline constexpr char kArchiveArgsDropped[] = "已忽略存档中的启动参数：";
inline constexpr char kArchiveArgsKeepHint[] = "（确认可信后，可用 --keep-args 保留）";
inline constexpr char kArchiveArgsKept[] = "已保留存档中的启动参数：";
inline constexpr char kArchiveArgsChanged[] = "存档中的启动参数与确认时不同，未导入";
// Importing a profile of a browser on this machine.
inline constexpr char kNotImportable[] = "不是本机浏览器的配置文件";
inline constexpr char kProfileTypeDiffers[] = "浏览器类型与工作空间不同";
inline constexpr char kSourceBrowserRunning[] = "请先关闭该浏览器";
inline constexpr char kProfilesUnlisted[] = "读取本机浏览器的配置文件失败";
// Lumoset as the desktop's default browser.
inline constexpr char kDefaultBrowserUnknown[] = "读取默认浏览器失败";
inline constexpr char kDefaultBrowserNotSet[] = "设为默认浏览器失败";

// Answers about the automation port.
inline constexpr char kNoAutomation[] = "未开启自动化";
inline constexpr char kNoDebugAddress[] = "等待调试地址超时";

// Answers of the instances' launchers.
inline constexpr char kShortcutFailed[] = "创建快捷方式失败";

// Answers of renaming and deleting workspaces.
inline constexpr char kWorkspaceMissing[] = "工作空间不存在";
inline constexpr char kWorkspaceRunning[] = "工作空间中有实例正在运行，请先停止";
inline constexpr char kWorkspaceNotRenamed[] = "重命名工作空间失败";
inline constexpr char kWorkspaceNotDeleted[] = "删除工作空间失败";

// Answers of the rules that choose which instance opens a link.
inline constexpr char kLinkRulesUnreadable[] = "读取链接规则失败";
inline constexpr char kLinkRulesNotSaved[] = "保存链接规则失败";
inline constexpr char kInvalidLinkHost[] = "规则的网站不合法";

// Answers of shared workspaces (a workspace linked to a WebDAV folder).
inline constexpr char kRemoteUrlInvalid[] =
    "服务器地址不合法：只支持 https，或指向本机的 http，且地址中不能带用户名或密码";
inline constexpr char kRemoteUserMissing[] = "请填写服务器的用户名";
inline constexpr char kRemoteNotSaved[] = "保存共享设置失败";
inline constexpr char kRemoteUnreadable[] = "读取共享设置失败";
inline constexpr char kNoSecretStore[] =
    "没有可用的密钥存储，密码未保存（地址和用户名已保存）；命令行可从环境变量 LUMOSET_REMOTE_PASSWORD 读取密码";
inline constexpr char kSecretNotSaved[] = "保存密码失败";
inline constexpr char kRemotePasswordDropped[] =
    "地址或用户名已改变，原来保存的密码已删除，请重新输入密码（地址和用户名已保存）";
inline constexpr char kRemoteNotLinked[] = "工作空间未关联共享文件夹";
inline constexpr char kNoRemotePassword[] =
    "没有共享文件夹的密码：请在共享设置中保存，或设置环境变量 LUMOSET_REMOTE_PASSWORD";
inline constexpr char kRemoteUnreachable[] = "无法连接共享服务器";
inline constexpr char kRemoteCredentialsRefused[] = "服务器拒绝了用户名或密码";
inline constexpr char kRemoteFolderMissing[] = "服务器上没有这个文件夹";
inline constexpr char kRemoteNoLocking[] = "服务器不支持锁定（LOCK）";
inline constexpr char kRemoteFailed[] = "共享服务器出错";
inline constexpr char kSyncStateUnreadable[] = "读取同步状态失败";
inline constexpr char kDownloadFailed[] = "从共享文件夹取回实例失败";
inline constexpr char kRemoteNameExists[] = "共享文件夹中已有同名实例";
inline constexpr char kSupervisorNotStarted[] = "启动同步进程失败";
inline constexpr char kSharedUnavailable[] = "此系统上暂不支持共享工作空间";
// The server's record of an instance that cannot be read (a version out of range, a member of
// the wrong kind): that instance is not started or sent over it; the others go on.
inline constexpr char kServerRecordDamaged[] = "服务器记录已损坏";
inline constexpr char kRemoteTooLarge[] = "服务器的回答超出大小上限";
inline constexpr char kLocalFileFailed[] = "写入本机文件失败";
// The version of an instance that cannot be raised further (the record's numbers stay exact).
inline constexpr char kVersionAtLimit[] = "共享实例的版本已到上限";

// "磁盘空间不足：需要 <size>，可用 <size>".
std::string diskSpaceText(std::uint64_t needed, std::uint64_t available);

// A shared instance that another machine holds: "实例正在 <host> 上使用（<user>，自 <time>）",
// the time as the record gives it (RFC 3339 UTC, as the page gets every time). heldOnText is the
// same without "实例", as the page's 状态 tells it (with the time as the page shows times).
std::string heldElsewhereText(std::string_view host, std::string_view user, std::string_view since);
std::string heldOnText(std::string_view host, std::string_view user, std::string_view since);

// An instance's state as the command line's tables and the page's 状态 both name it (beside
// kOccupied and kServerRecordDamaged).
inline constexpr char kRunningState[] = "运行中";
inline constexpr char kStoppedState[] = "未运行";
inline constexpr char kUnsyncedState[] = "未同步";
inline constexpr char kRemoteOnlyState[] = "仅在服务器";

// The messages the page tells apart or shows as the backend words them, by the name it knows
// each one by. The build writes them into the page's generated messages.js, so the page never
// spells a message of its own.
struct NamedMessage {
  std::string_view name;
  std::string_view text;
};
inline constexpr NamedMessage kPageMessages[] = {
    {"NoTrash", kNoTrash},
    {"NoSecretStore", kNoSecretStore},
    {"NoRemotePassword", kNoRemotePassword},
    {"RemotePasswordDropped", kRemotePasswordDropped},
    {"RemoteUrlInvalid", kRemoteUrlInvalid},
    {"RemoteCredentialsRefused", kRemoteCredentialsRefused},
    {"RemoteNameExists", kRemoteNameExists},
    {"SharedUnavailable", kSharedUnavailable},
    {"Occupied", kOccupied},
    {"NewerProfile", kNewerProfile},
    {"TypeDisagreesWithPath", kTypeDisagreesWithPath},
    {"RunningState", kRunningState},
    {"StoppedState", kStoppedState},
    {"UnsyncedState", kUnsyncedState},
    {"RemoteOnlyState", kRemoteOnlyState},
    {"ServerRecordDamaged", kServerRecordDamaged},
    {"Cancelled", kCancelled},
    {"InvalidName", kInvalidName},
};

// A text the page makes of values as the backend makes it: the name the page calls it by, its
// parameters' names, and the text as the backend's function makes it with each parameter
// standing as {<name>}. The build writes each into messages.js as a function of the parameters.
struct NamedText {
  std::string_view name;
  std::vector<std::string_view> parameters;
  std::string text;
};
std::vector<NamedText> pageTexts();

// Logs the line "<msg>: <the error's text>" at the error level.
void logFailure(Context ctx, std::string_view msg, const Error& error);

// Where a failure's answer tells its reason: in the log line and the error value only, or in
// its message as well ("<msg>: <the error's text>"), where the user has to see it to mend
// something by hand.
enum class Reason { Logged, InMessage };

// The failure of an operation that cannot do its work, in its kind's words, with the error
// value as its data, logged as an error (logFailure).
Failure cannotDo(Context ctx, Fault kind, const Error& error, Reason reason = Reason::Logged);
// A listing that failed; a failed change of the current workspace's record; launch settings
// that cannot be read or saved (the reason in the message: a file the user has to mend by hand
// is named there).
Failure listingFailed(Context ctx, const ErrorOf<ListingFailure>& failed);
Failure changeFailed(Context ctx, const ErrorOf<ChangeFailure>& change);
Failure settingsFailed(Context ctx, const ErrorOf<SettingsFailure>& failed);

// The same as answers, for the operations that make their Dto themselves.
// The answer of an operation that cannot do its work, with the error value as its data,
// logged as an error (logFailure).
Dto cannotAnswer(Context ctx, std::string_view msg, const Error& error, Reason reason = Reason::Logged);

// The answer of a listing that failed.
Dto listingFailure(Context ctx, const ErrorOf<ListingFailure>& failed);

// The answer of a failed change of the current workspace's record.
Dto changeFailure(Context ctx, const ErrorOf<ChangeFailure>& change);

// The answer of launch settings that cannot be read or saved. The reason goes into the
// message: a file the user has to mend by hand is named there.
Dto settingsFailure(Context ctx, const ErrorOf<SettingsFailure>& failed);

// The error value an answer carries for a failed step, the one place where an Error becomes
// what the page sees: a program path that names no executable ("exec") is a LookupError
// {"Name": path, "Err": the error number, or {} when there is none}; a step with an error
// number and a step name is a PathError {"Op", "Path", "Err"}; an error number alone is that
// number; anything else is an error known only by its text, written {}.
Value errorValue(const Error& error);

}  // namespace lumoset
