// The runner's own texts: the numbered error messages, the reasons shown below them, and the two
// questions after a compile.
#pragma once

#include <string_view>

namespace vmx::host {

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

}  // namespace vmx::host
