// The host's texts, all in one table: what the runner reports and asks, what the desktop program
// shows (titles, menus, the about box, the dialogs' buttons, the wait panel), and what the site's
// object and the designer's files say. Texts users see and quote are a contract: the tests write
// them out rather than take them from here.
#pragma once

#include <string_view>

#include "version.h"

namespace vmx::host {

// ---- The compiler runner ----

// There is no message 4; the numbers are what users quote in reports, so they never move.
inline constexpr std::string_view kErrorEmptyDefinition = "场景制作产生错误 1!";
inline constexpr std::string_view kErrorNotFileAddress = "场景制作产生错误 2!";
inline constexpr std::string_view kErrorNoPhoto = "场景制作产生错误 3!";
inline constexpr std::string_view kErrorCompileFailed = "场景制作产生错误 5!";
inline constexpr std::string_view kErrorCompilerNotWritten = "场景制作产生错误 6!";

// Below a numbered message, what went wrong where the compiler's own explanation does not say it.
// "%s" stands for a path, a name or a system error text.
inline constexpr std::string_view kReasonNoCompileFolder = "无法建立临时文件夹：%s";
inline constexpr std::string_view kReasonDefinitionNotWritten = "无法写入临时定义文件";
inline constexpr std::string_view kReasonBadBatchName =
    "名称“%s”无效：不能为空，不能是“.”或“..”，不能含有“/”或空字符";
inline constexpr std::string_view kReasonOutputIsPhoto = "输出文件就是照片本身：%s";
inline constexpr std::string_view kReasonCompilerNotStarted = "无法启动编译器：%s";
inline constexpr std::string_view kReasonCancelled = "制作已取消";
inline constexpr std::string_view kReasonNoPhoto = "找不到照片：%s";
inline constexpr std::string_view kReasonPhotoPathHasZero = "照片路径含有空字符：%s";

inline constexpr std::string_view kQuestionCaption = "提示";
inline constexpr std::string_view kQuestionApplyNow = "幻格制作完成，您是否要立即应用此场景？";
inline constexpr std::string_view kQuestionDownloadEditor =
    "幻格制作完成！但您的机器没有安装维墨图坊，您是否要立即下载维墨图坊并应用场景？";

// ---- The desktop program ----

// The application title: caption of its error boxes.
inline constexpr std::string_view kAppTitle = "维墨幻格制作";
// Shared by the GTK application, the desktop file and the icon.
inline constexpr char kAppId[] = "org.vimox.Trelvan";

// Menus as written with "&" before the access key; MenuLabel turns them into GTK labels.
inline constexpr std::string_view kMenuFile = "文件(&F)";
inline constexpr std::string_view kMenuRefresh = "刷新";
inline constexpr std::string_view kMenuExit = "退出(&X)";
inline constexpr std::string_view kMenuHelp = "帮助(&H)";
inline constexpr std::string_view kMenuAbout = "关于 幻格制作工具(&A)...";

inline constexpr std::string_view kAboutCaption = "关于 幻格制作工具";
// The project's version: "幻格制作 1.0 版" for release 1.0.
inline constexpr std::string_view kAboutVersion = "幻格制作 " VMX_VERSION_MAJOR_MINOR " 版";
inline constexpr std::string_view kAboutNotice = "为维墨图坊制作幻格场景文件";

inline constexpr std::string_view kButtonOk = "确定";
inline constexpr std::string_view kButtonYes = "是(&Y)";
inline constexpr std::string_view kButtonNo = "否(&N)";
// No access key: Alt+S already starts a search in the save dialog.
inline constexpr std::string_view kButtonSave = "保存";
inline constexpr std::string_view kButtonOpen = "打开";
inline constexpr std::string_view kButtonCancel = "取消";

inline constexpr std::string_view kSaveDialogTitle = "另存为";
inline constexpr std::string_view kOverwriteCaption = "确认另存为";
// %s: the file's name.
inline constexpr char kOverwriteQuestion[] = "%s 已存在。\n要替换它吗？";

// %s: the document file as given on the command line.
inline constexpr char kCannotOpenDocument[] = "无法打开文档 %s。";

// ---- The wait panel ----

// What the panel says while a page loads, and while a compile runs.
inline constexpr std::string_view kWaitPanelText = "正在加载，请稍等......";
inline constexpr std::string_view kCompilePanelText = "正在制作幻格文件，请稍等......";

// ---- The site's object: its dialogs ----

inline constexpr std::string_view kPhotoTitle = "选择照片";
inline constexpr std::string_view kOpenTitle = "打开设计";
inline constexpr std::string_view kSaveTitle = "保存场景定义";
inline constexpr std::string_view kPhotoFilter = "照片 (*.jpg, *.jpeg, *.png, *.bmp, *.gif)";
inline constexpr std::string_view kAllFilesFilter = "所有文件";
inline constexpr std::string_view kDesignOrFrameFilter = "场景定义或幻格文件 (*.xml, *.vmf)";
inline constexpr std::string_view kDefinitionFilter = "场景定义 (*.xml)";
inline constexpr std::string_view kFrameFilter = "幻格文件 (*.vmf)";

// ---- The designer's files ----

// The reasons a page shows after "打开失败：" or "保存失败：".
inline constexpr std::string_view kDesignCannotRead = "无法读取 %s：%s";
inline constexpr std::string_view kDesignTooLarge = "%s 太大（超过 16 MB），不像场景定义";
inline constexpr std::string_view kDesignNotText = "%s 不是 UTF-8 文本";
inline constexpr std::string_view kDesignHasZero = "%s 含有空字符，不是场景定义";
inline constexpr std::string_view kDesignNotFrame = "%s 不是完好的幻格文件（第 %s 字节：%s）";
inline constexpr std::string_view kDesignFrameTextsNotUtf8 = "%s 中有不是 UTF-8 的文字，设计器无法原样保留";
inline constexpr std::string_view kDesignNoPhotoFolder = "无法建立照片缓存文件夹 %s：%s";
inline constexpr std::string_view kDesignPhotoNotWritten = "无法取出 %s 中的照片：%s";
inline constexpr std::string_view kDesignNotSaved = "无法保存 %s：%s";
inline constexpr std::string_view kDesignTextTooLarge = "定义太大（超过 16 MB）";
inline constexpr std::string_view kDesignTextHasZero = "定义含有空字符";
inline constexpr std::string_view kDesignTextNotUtf8 = "定义不是 UTF-8 文本";

// ---- The designer's preview ----

// The message of a preview that could not be drawn (the page shows it after "预览失败："), in
// the renderer's language, as its own messages are. %s: a reason, a system error text or a name.
inline constexpr std::string_view kPreviewOutOfMemory = "not enough memory";
inline constexpr std::string_view kPreviewNotStarted = "the preview's worker could not be started: %s";
inline constexpr std::string_view kPreviewEndedBySignal =
    "the preview's worker ended with signal %s";
inline constexpr std::string_view kPreviewEndedWithStatus =
    "the preview's worker ended with status %s";
inline constexpr std::string_view kPreviewOutOfCpu =
    "the preview's worker used more than its %s s of processor time";
inline constexpr std::string_view kPreviewOutOfTime =
    "the preview took longer than %s s and its worker was stopped";
inline constexpr std::string_view kPreviewBadAnswer =
    "the preview's worker gave an answer that is not one: %s";

}  // namespace vmx::host
