// The words people read for the catalogue's rows: a label and a one-line description, in Chinese
// and in English, for every action, parameter, header field and element attribute. Keyed by the
// catalogue's own names: "action:rgb", "param:radius" (a param path, shared by the actions that
// have it), "param:mix_layer/method" (an action's own words for one of its params, looked up
// first), "header:version", "element:left". The schema hands them to the designer's forms and the
// reference prints them; a row of the catalogue without its words fails to compile (the checks at
// the end of this file and in actions.cc). "rule:kernel-short" holds what a check says of a
// rule's finding: the label names it, the note says what the compiler does.
#pragma once

#include <string>
#include <string_view>

#include "compiler/format/catalogue.h"

namespace vmx::format {

// One row of the words table, all five members being views of string literals, so the whole table
// can be built and searched during constant evaluation and lives for the whole program. The key is
// a prefix ending in a colon ("header:", "element:", "action:", "param:", "rule:") followed by a
// name, and for an action's own param words also by "/" and the param path. The check in
// header_and_elements_have_words requires every row, of whatever prefix, to carry all four texts
// non-empty.
struct Words {
  // Nothing checks that keys are unique. find_words returns the earliest row with a given key, so
  // a later row repeating a key would never be returned by it, while has_words would still count
  // it as present.
  std::string_view key;
  // The short Chinese name shown as a form's label; it must not be empty, or the static_assert
  // below stops the build.
  std::string_view zh_label;
  // Read together with zh_label; an empty note fails the same build check as an empty label.
  std::string_view zh_note;  // one line; the unit or range where it helps
  // The English label, the counterpart of zh_label; it too must be non-empty for the build to
  // pass.
  std::string_view en_label;
  // The English note; like the other three texts it must be non-empty in every row, parameter and
  // rule rows included.
  std::string_view en_note;
};

// clang-format off
inline constexpr Words kWords[] = {
  // ---- The header ------------------------------------------------------------------------------
  {"header:magic", "标识", "文件开头的固定字节 \"vimox\"", "Magic", "the fixed bytes \"vimox\" that open the file"},
  {"header:header_size", "头部大小", "头部的字节数", "Header size", "the header's length in bytes"},
  {"header:version", "版本", "定义格式的版本", "Version", "the definition format's version"},
  {"header:element_count", "元素数", "编译器写入的元素记录数", "Element count", "how many element records the compiler wrote"},
  {"header:elements_offset", "元素位置", "第一个元素记录的字节位置", "Elements offset", "byte offset of the first element record"},
  {"header:action_count", "动作数", "编译器写入的动作记录数", "Action count", "how many action records the compiler wrote"},
  {"header:actions_offset", "动作位置", "第一个动作记录的字节位置", "Actions offset", "byte offset of the first action record"},
  {"header:image_width", "图像宽度", "设计所依据的照片宽度，像素", "Image width", "width of the photo the design was made for, in pixels"},
  {"header:image_height", "图像高度", "设计所依据的照片高度，像素", "Image height", "height of the photo the design was made for, in pixels"},
  {"header:image_offset", "照片位置", "照片数据的字节位置", "Photo offset", "byte offset of the photo's bytes"},
  {"header:image_size", "照片大小", "照片数据的字节数", "Photo size", "length of the photo's bytes"},
  {"header:frame_count", "帧数", "相框的帧数，默认 1", "Frame count", "number of frames in the design; 1 by default"},
  {"header:reserved", "保留", "总是 0", "Reserved", "always 0"},
  {"header:name", "名称", "相框的名称", "Name", "the frame's name"},
  {"header:author", "作者", "作者姓名", "Author", "who made the frame"},
  {"header:email", "电子邮件", "作者的电子邮件地址", "Email", "the author's email address"},

  // ---- Element attributes ----------------------------------------------------------------------
  {"element:photo_index", "照片序号", "元素显示的照片，-1 表示不显示照片", "Photo index", "which photo the element shows; -1 for none"},
  {"element:frame_index", "帧序号", "元素所在的帧，从 0 起", "Frame index", "the frame the element belongs to, from 0"},
  {"element:frame_delay", "帧延时", "切换到下一帧前的等待时间", "Frame delay", "how long the frame stays before the next one"},
  {"element:first_op", "首个操作", "播放时最先执行的操作", "First operation", "the operation played first"},
  {"element:left", "左", "元素左边的位置，像素", "Left", "the element's left edge, in pixels"},
  {"element:top", "上", "元素上边的位置，像素", "Top", "the element's top edge, in pixels"},
  {"element:width", "宽", "元素的宽度，像素；为 0 时元素被跳过", "Width", "the element's width in pixels; 0 skips the element"},
  {"element:height", "高", "元素的高度，像素；为 0 时元素被跳过", "Height", "the element's height in pixels; 0 skips the element"},
  {"element:actions", "动作", "依次应用的动作编号，以逗号分隔", "Actions", "ids of the actions applied, in order, comma-separated"},

  // ---- Actions ---------------------------------------------------------------------------------
  {"action:rgb", "RGB 调整", "分别增减红、绿、蓝和灰度", "RGB adjust", "raises or lowers red, green, blue and gray"},
  {"action:hsv", "HSV 调整", "调整色相、饱和度和明度", "HSV adjust", "shifts hue, saturation and value"},
  {"action:hue", "色相", "转动色相", "Hue", "turns the hue"},
  {"action:color_level", "色阶", "按输入范围和伽马重设一个通道的色阶", "Colour levels", "maps one channel's input range and gamma"},
  {"action:color_balance", "色彩平衡", "在三对互补色之间平衡颜色", "Colour balance", "balances colour between three pairs of opposites"},
  {"action:gamma", "亮度/对比度", "调整亮度、对比度、曝光和伽马", "Brightness and contrast", "adjusts brightness, contrast, solarisation and gamma"},
  {"action:rotate", "旋转", "按角度旋转图像", "Rotate", "rotates the image by an angle"},
  {"action:filter", "自定义卷积", "用方形卷积核过滤图像", "Custom filter", "filters the image with a square kernel"},
  {"action:histogram_stretch", "直方图拉伸", "拉伸亮度分布以增加反差", "Histogram stretch", "stretches the brightness histogram for more contrast"},
  {"action:jitter", "抖动", "随机移动像素", "Jitter", "moves pixels at random"},
  {"action:repair", "修复", "平滑瑕疵与噪点", "Repair", "smooths out blemishes and noise"},
  {"action:nosie", "去噪", "减少图像噪点", "Denoise", "reduces noise in the image"},
  {"action:median", "中值滤波", "以邻域中值替换像素，去除杂点", "Median", "replaces each pixel by its neighbourhood's median"},
  {"action:threshold", "阈值", "按亮度阈值变为黑白", "Threshold", "turns the image black and white at a brightness level"},
  {"action:gaussian_blur", "高斯模糊", "柔和地模糊图像", "Gaussian blur", "blurs the image smoothly"},
  {"action:text_blur", "文字模糊", "沿水平或垂直方向模糊，适合文字", "Text blur", "blurs along rows or columns, for text"},
  {"action:selective_blur", "选择性模糊", "只模糊相近颜色，保留边缘", "Selective blur", "blurs similar colours only, keeping edges"},
  {"action:mix_pixel", "混合颜色", "把一种颜色混入每个像素", "Mix colour", "mixes one colour into every pixel"},
  {"action:circle_transform", "圆形变换", "以圆形方式扭曲图像", "Circle transform", "distorts the image in circles"},
  {"action:edge", "边缘", "突出图像的边缘", "Edges", "brings out the image's edges"},
  {"action:dilate", "膨胀", "扩大亮的区域", "Dilate", "grows the bright areas"},
  {"action:erode", "腐蚀", "缩小亮的区域", "Erode", "shrinks the bright areas"},
  {"action:photographicsstudio_style", "影楼风格", "套用一种影楼风格", "Studio style", "applies one of the studio styles"},
  {"action:mix_layer", "图层混合", "用混合模式叠加图层", "Blend layer", "blends a layer in by a blend mode"},
  {"action:face_detect", "人脸检测", "找出照片中的人脸供元素使用", "Face detection", "finds a face in the photo for the element"},
  {"action:lomo_style", "LOMO 风格", "暗角和浓烈色彩", "Lomo style", "dark corners and strong colours"},
  {"action:sketch_style", "素描风格", "变为铅笔素描", "Sketch style", "turns the image into a pencil sketch"},
  {"action:auto_contrast", "自动对比度", "自动拉开对比度", "Auto contrast", "sets the contrast automatically"},
  {"action:color_enhance", "色彩增强", "使颜色更鲜艳", "Colour enhance", "makes colours more vivid"},
  {"action:negative", "负片", "反转所有颜色", "Negative", "inverts every colour"},
  {"action:flip", "垂直翻转", "上下翻转图像", "Flip", "turns the image upside down"},
  {"action:mirror", "水平镜像", "左右翻转图像", "Mirror", "mirrors the image left to right"},
  {"action:rotate_left", "向左旋转", "逆时针旋转 90 度", "Rotate left", "turns the image 90 degrees anticlockwise"},
  {"action:rotate_right", "向右旋转", "顺时针旋转 90 度", "Rotate right", "turns the image 90 degrees clockwise"},
  {"action:auto_white_balance", "自动白平衡", "自动校正偏色", "Auto white balance", "corrects a colour cast automatically"},
  {"action:gray_scale", "灰度", "变为黑白灰度", "Grayscale", "turns the image into shades of gray"},
  {"action:pcl_posterize", "色调分离", "减少色阶，成块着色", "Posterize", "reduces the levels to flat patches of colour"},
  {"action:pcl_ribbon", "彩带", "波浪彩带效果", "Ribbon", "a waving ribbon effect"},
  {"action:pcl_splash", "飞溅", "像素四散飞溅", "Splash", "splashes pixels about"},
  {"action:pcl_mosaic", "马赛克", "拼成方块", "Mosaic", "builds the image from square blocks"},
  {"action:pcl_oilpaint", "油画", "油画笔触效果", "Oil paint", "an oil-painting brush effect"},
  {"action:pcl_3dgrid", "立体网格", "叠加立体网格", "3D grid", "lays a raised grid over the image"},
  {"action:pcl_emboss", "浮雕", "浮雕效果", "Emboss", "an embossed relief"},
  {"action:pcl_shift", "错位", "行随机错位", "Shift", "shifts rows at random"},
  {"action:pcl_illusion", "幻象", "多重叠影效果", "Illusion", "a multiple-image illusion"},
  {"action:pcl_wave", "波浪", "波浪扭曲", "Wave", "a wave distortion"},
  {"action:pcl_video", "视频", "电视扫描线效果", "Video", "a television scan-line effect"},
  {"action:pcl_blinds", "百叶窗", "百叶窗条纹", "Blinds", "window-blind stripes"},
  {"action:pcl_ripple", "涟漪", "水面涟漪扭曲", "Ripple", "a rippling-water distortion"},
  {"action:pcl_fractal", "分形", "分形图案效果", "Fractal", "a fractal pattern effect"},
  {"action:pcl_zoom_blur", "缩放模糊", "由中心向外放射模糊", "Zoom blur", "blurs outwards from the centre"},
  {"action:pcl_radial_blur", "旋转模糊", "绕中心旋转模糊", "Radial blur", "blurs round the centre"},
  {"action:pcl_whirl_pinch", "旋转挤压", "旋涡与挤压扭曲", "Whirl and pinch", "twists and pinches the image"},
  {"action:pcl_noise", "添加杂色", "加入随机杂点", "Add noise", "adds random noise"},
  {"action:text", "文字", "在元素中写入文字", "Text", "writes text into the element"},
  {"action:round", "圆角", "把元素的角变圆", "Round corners", "rounds the element's corners"},
  {"action:round2", "圆角（二）", "第二种圆角", "Round corners 2", "the second kind of rounded corners"},
  {"action:shadow", "阴影", "给元素加上投影", "Shadow", "casts a shadow from the element"},
  {"action:fill_color", "填充颜色", "用一种颜色填满元素", "Fill colour", "fills the element with one colour"},

  // ---- Parameters ------------------------------------------------------------------------------
  {"param:KSize", "核大小", "卷积核或邻域的边长，像素", "Kernel size", "side of the kernel or neighbourhood, in pixels"},
  {"param:filter/KSize", "核边长", "卷积核的边长，取绝对值；为 0 或过大时动作被丢弃", "Kernel side", "the kernel's side, sign ignored; 0 or too large drops the action"},
  {"param:Kfactor", "除数", "卷积和除以此数", "Divisor", "the kernel sum is divided by it"},
  {"param:Koffset", "偏移", "卷积结果加上此数", "Offset", "added to the filtered value"},
  {"param:kernel", "卷积核", "核边长 × 核边长 个整数，以逗号分隔，逐行书写", "Kernel", "side × side integers, comma-separated, row by row"},
  {"param:Koeff", "系数", "变换的强度", "Coefficient", "strength of the transform"},
  {"param:alpha", "不透明度", "0 透明到 255 不透明", "Opacity", "0 transparent to 255 opaque"},
  {"param:amount", "数量", "效果的强弱", "Amount", "how strong the effect is"},
  {"param:amplitude", "振幅", "波的高度，像素", "Amplitude", "height of the waves, in pixels"},
  {"param:angle", "角度", "角度，度", "Angle", "angle, in degrees"},
  {"param:ani_loop", "动画循环", "动画重复的次数", "Animation loop", "how often the animation repeats"},
  {"param:ani_power", "动画强度", "动画的强弱", "Animation strength", "how strong the animation is"},
  {"param:ani_type", "动画类型", "文字出现的动画方式", "Animation type", "how the text is animated in"},
  {"param:bBlurHorizontal", "水平模糊", "1 沿水平方向模糊，0 不模糊", "Blur rows", "1 blurs along rows, 0 does not"},
  {"param:bBlurVertical", "垂直模糊", "1 沿垂直方向模糊，0 不模糊", "Blur columns", "1 blurs along columns, 0 does not"},
  {"param:back_brush/color1", "背景颜色一", "背景画刷的第一种颜色 a,r,g,b", "Background colour 1", "the background brush's first colour, a,r,g,b"},
  {"param:back_brush/color2", "背景颜色二", "背景画刷的第二种颜色 a,r,g,b", "Background colour 2", "the background brush's second colour, a,r,g,b"},
  {"param:back_brush/image_index", "背景图像", "背景画刷使用的图像序号", "Background image", "index of the image the background brush uses"},
  {"param:back_brush/type", "背景画刷类型", "背景的填充方式", "Background brush type", "how the background is filled"},
  {"param:blind_x", "水平百叶", "1 为水平条纹，0 为垂直条纹", "Horizontal blinds", "1 for horizontal stripes, 0 for vertical"},
  {"param:block", "块大小", "方块的边长，像素", "Block size", "side of the blocks, in pixels"},
  {"param:blue", "蓝", "蓝色的增减", "Blue", "change of blue"},
  {"param:fill_color/blue", "蓝", "填充色的蓝色分量，0–255", "Blue", "blue of the fill colour, 0–255"},
  {"param:bright", "亮度", "亮度的增减", "Brightness", "change of brightness"},
  {"param:channel", "通道", "调整的颜色通道：red、green、blue、alpha、rgb、rgba、gray 或其位值", "Channel", "the channel adjusted: red, green, blue, alpha, rgb, rgba, gray, or its bits"},
  {"param:charset", "字符集", "字体的字符集编号，134 为 GB2312", "Character set", "the font's character set number; 134 is GB2312"},
  {"param:clr_alpha", "颜色不透明度", "混合颜色的不透明度，0–255", "Colour opacity", "opacity of the blended colour, 0–255"},
  {"param:color", "颜色", "颜色 a,r,g,b", "Colour", "the colour, a,r,g,b"},
  {"param:fill_color/color", "颜色", "r,g,b,a；填写后代替四个分量", "Colour", "r,g,b,a; when given it replaces the four parts"},
  {"param:context", "文字内容", "要写入的文字，不能为空", "Text", "the text written; must not be empty"},
  {"param:contrast", "对比度", "对比度的增减", "Contrast", "change of contrast"},
  {"param:cyna_red", "青—红", "在青色与红色之间调整", "Cyan–red", "shifts between cyan and red"},
  {"param:decay", "衰减", "模糊随距离减弱的程度", "Decay", "how fast the blur fades with distance"},
  {"param:depth", "深度", "效果的深度", "Depth", "depth of the effect"},
  {"param:face_index", "人脸序号", "使用第几个人脸，-1 为自动", "Face index", "which face to use; -1 picks one"},
  {"param:flag", "标志", "旋转的方式", "Flag", "how the rotation is done"},
  {"param:font_name", "字体", "字体名称，不能为空", "Font", "the font's name; must not be empty"},
  {"param:font_size", "字号", "文字大小，像素", "Font size", "size of the text, in pixels"},
  {"param:font_style", "字形", "粗体、斜体等的组合", "Font style", "bold, italic and the like, combined"},
  {"param:frequency", "频率", "波的疏密", "Frequency", "how close the waves are"},
  {"param:front_brush/color1", "文字颜色一", "文字画刷的第一种颜色 a,r,g,b", "Text colour 1", "the text brush's first colour, a,r,g,b"},
  {"param:front_brush/color2", "文字颜色二", "文字画刷的第二种颜色 a,r,g,b", "Text colour 2", "the text brush's second colour, a,r,g,b"},
  {"param:front_brush/image_index", "文字图像", "文字画刷使用的图像序号", "Text image", "index of the image the text brush uses"},
  {"param:front_brush/type", "文字画刷类型", "文字的填充方式", "Text brush type", "how the text is filled"},
  {"param:gamma", "伽马", "伽马值，1 为不变", "Gamma", "the gamma; 1 leaves the image as it is"},
  {"param:gray", "灰度", "灰度的增减，0–255", "Gray", "change of gray, 0–255"},
  {"param:green", "绿", "绿色的增减", "Green", "change of green"},
  {"param:fill_color/green", "绿", "填充色的绿色分量，0–255", "Green", "green of the fill colour, 0–255"},
  {"param:height", "高", "文字区域的高度，像素", "Height", "height of the text area, in pixels"},
  {"param:high", "高端", "输入范围的上限，0–255", "High", "top of the input range, 0–255"},
  {"param:hue", "色相", "色相的转动量", "Hue", "how far the hue turns"},
  {"param:left", "左", "文字区域的左边，像素", "Left", "left edge of the text area, in pixels"},
  {"param:length", "长度", "模糊的长度，像素", "Length", "length of the blur, in pixels"},
  {"param:level", "强度", "效果的强弱", "Level", "strength of the effect"},
  {"param:threshold/level", "阈值", "黑白分界的亮度，0–255", "Level", "brightness where black turns white, 0–255"},
  {"param:pcl_posterize/level", "色阶数", "每个通道保留的色阶数", "Levels", "levels kept per channel"},
  {"param:low", "低端", "输入范围的下限，0–255", "Low", "bottom of the input range, 0–255"},
  {"param:magenta_green", "洋红—绿", "在洋红与绿色之间调整", "Magenta–green", "shifts between magenta and green"},
  {"param:max_depth", "最大深度", "模糊延伸的最大像素数", "Maximum depth", "furthest the blur reaches, in pixels"},
  {"param:method", "方法", "拉伸的方法", "Method", "how the histogram is stretched"},
  {"param:mix_layer/method", "混合模式", "图层叠加的方式，如 add、screen、multiply，或其编号", "Blend mode", "how the layer is blended: add, screen, multiply and more, or its number"},
  {"param:niterations", "迭代次数", "修复重复的次数", "Iterations", "how often the repair is repeated"},
  {"param:pinch", "挤压", "挤压的程度，负值为膨胀", "Pinch", "how much to pinch; negative bulges"},
  {"param:postion", "位置", "left,top,width,height；填写后代替四个位置参数", "Position", "left,top,width,height; when given it replaces the four"},
  {"param:power", "强度", "阴影的浓淡", "Strength", "how dark the shadow is"},
  {"param:preserve_luminosity", "保持亮度", "1 保持亮度不变，0 不保持", "Preserve luminosity", "1 keeps the luminosity, 0 does not"},
  {"param:radius", "半径", "半径，像素", "Radius", "radius, in pixels"},
  {"param:random", "随机", "1 用随机颜色的杂点，0 用单色", "Random", "1 for noise of random colours, 0 for one colour"},
  {"param:red", "红", "红色的增减", "Red", "change of red"},
  {"param:fill_color/red", "红", "填充色的红色分量，0–255", "Red", "red of the fill colour, 0–255"},
  {"param:render", "渲染", "渲染方式", "Render", "how the result is rendered"},
  {"param:rgb", "颜色", "混入的颜色", "Colour", "the colour mixed in"},
  {"param:rmax", "最大半径", "变换的最大半径，像素", "Maximum radius", "largest radius transformed, in pixels"},
  {"param:sat", "饱和度", "饱和度的增减", "Saturation", "change of saturation"},
  {"param:shadow_size", "阴影大小", "阴影的宽度，像素", "Shadow size", "width of the shadow, in pixels"},
  {"param:sin_type", "波形", "涟漪的波形", "Wave form", "shape of the ripples"},
  {"param:size", "格子大小", "网格的格子大小，像素", "Cell size", "size of the grid cells, in pixels"},
  {"param:solarize", "曝光", "过度曝光的程度", "Solarise", "how far the image is solarised"},
  {"param:sta_power", "停留强度", "停留效果的强弱", "Still strength", "strength of the still effect"},
  {"param:sta_type", "停留类型", "文字停留时的效果", "Still type", "the effect while the text stays"},
  {"param:string_index", "文字序号", "使用的文字序号，-1 为本动作的文字", "Text index", "which text to use; -1 for this action's own"},
  {"param:style", "风格", "影楼风格的编号", "Style", "number of the studio style"},
  {"param:swing", "摆动", "彩带摆动的幅度", "Swing", "how far the ribbon swings"},
  {"param:threshold", "阈值", "效果开始起作用的差值", "Threshold", "the difference from which the effect applies"},
  {"param:top", "上", "文字区域的上边，像素", "Top", "top edge of the text area, in pixels"},
  {"param:transfer_mode", "色调范围", "调整的范围：阴影、中间调或高光", "Tone range", "which tones are adjusted: shadows, midtones or highlights"},
  {"param:type", "类型", "效果的种类", "Type", "which kind of the effect"},
  {"param:val", "明度", "明度的增减", "Value", "change of value (brightness)"},
  {"param:wave_length", "波长", "波的长度，像素", "Wave length", "length of the waves, in pixels"},
  {"param:whirl", "旋转", "旋涡的角度，度", "Whirl", "angle of the whirl, in degrees"},
  {"param:width", "宽", "宽度，像素", "Width", "width, in pixels"},
  {"param:pcl_blinds/width", "条纹宽度", "百叶条纹的宽度，像素", "Stripe width", "width of the stripes, in pixels"},
  {"param:x", "水平偏移", "阴影的水平偏移，像素", "Offset x", "horizontal offset of the shadow, in pixels"},
  {"param:y", "垂直偏移", "阴影的垂直偏移，像素", "Offset y", "vertical offset of the shadow, in pixels"},
  {"param:yellow_blue", "黄—蓝", "在黄色与蓝色之间调整", "Yellow–blue", "shifts between yellow and blue"},
  // ---- Findings: what a check says of each rule of the rule book (rules.h), shown by the designer
  {"rule:unreadable", "无法读取定义", "定义文件无法读取，编译器找不到根元素", "The definition cannot be read", "the file cannot be read; the compiler finds no root element"},
  {"rule:too-large", "定义超出编译器读取的上限", "定义过大、嵌套过深或一个元素的属性过多，编译器不予读取", "The definition is beyond what the compiler reads", "too large, nested too deep or too many attributes on one element; it is refused unread"},
  {"rule:xml-syntax", "不是格式正确的 XML", "编译器只编译出错之前读到的部分", "Not well-formed XML", "the compiler compiles only what it read before the fault"},
  {"rule:no-root", "定义没有根元素", "没有根元素就没有可编译的内容", "The definition has no root element", "without a root element there is nothing to compile"},
  {"rule:second-root", "根元素之后还有元素", "编译器只读第一个根元素", "An element follows the root", "the compiler reads only the first root element"},
  {"rule:no-header", "缺少 header 节点", "根元素下必须有 header", "The header is missing", "the root must hold a header"},
  {"rule:bad-version", "版本不对", "header 中的版本必须是编译器接受的那个", "Wrong version", "the header's version must be the one the compiler accepts"},
  {"rule:no-elements", "缺少 elements 节点", "根元素下必须有 elements", "The elements are missing", "the root must hold the elements"},
  {"rule:no-actions", "缺少 actions 节点", "根元素下必须有 actions", "The actions are missing", "the root must hold the actions"},
  {"rule:element-count", "可用元素的个数不对", "宽和高都不为 0 的元素比一个幻格能容纳的少或多", "Wrong number of usable elements", "fewer or more elements with a width and height other than 0 than a frame holds"},
  {"rule:no-usable-action", "没有可用的动作", "至少需要一个编译器能写出的动作", "No usable action", "at least one action the compiler can write is needed"},
  {"rule:unknown-child", "编译器不读取这个元素", "这里的元素会被忽略", "The compiler does not read this element", "an element at this place is ignored"},
  {"rule:unknown-attribute", "编译器不读取这个属性", "这个属性会被忽略", "The compiler does not read this attribute", "the attribute is ignored"},
  {"rule:duplicate-child", "元素重复", "编译器只读第一个", "A repeated element", "the compiler reads only the first"},
  {"rule:number-misread", "数字的写法不对", "编译器读到的数与写的不同", "A number written wrongly", "the compiler reads another number than the one written"},
  {"rule:number-overflow", "数字超出范围", "只保存低位", "A number out of range", "only its low bits are stored"},
  {"rule:text-cut", "文字过长", "超出的部分会被截断", "A text too long", "what is beyond its field is cut off"},
  {"rule:ignored-value", "这个值不会被读取", "另一个值代替了它", "A value not read", "another value takes its place"},
  {"rule:unstored-value", "这个数不会被保存", "记录中没有它的位置", "A number not stored", "the record keeps no place for it"},
  {"rule:zero-size", "元素的宽或高为 0", "编译器会跳过这个元素", "An element's width or height is 0", "the compiler skips the element"},
  {"rule:too-many-ids", "动作编号过多", "只取元素记录能容纳的前若干个", "Too many action ids", "only as many as the element's record holds count"},
  {"rule:long-id-token", "动作编号写得过长", "编译器只读它的前若干个字符", "An action id written too long", "the compiler reads only its first characters"},
  {"rule:invalid-id", "无效的动作编号", "元素的动作列表在这里结束", "An invalid action id", "the element's list of actions ends here"},
  {"rule:unknown-action-id", "引用了未定义的动作", "没有动作使用这个编号", "Uses an undefined action", "no action has this id"},
  {"rule:missing-name", "缺少动作名称", "编译器会跳过这个动作", "The action has no name", "the compiler skips the action"},
  {"rule:bad-action-id", "动作编号无效", "编号必须是非 0 的整数，否则编译器跳过这个动作", "Invalid action id", "the id must be an integer other than 0, else the compiler skips the action"},
  {"rule:unknown-action", "没有这个名称的动作", "编译器会跳过这个动作", "No action of this name", "the compiler skips the action"},
  {"rule:duplicate-action-id", "动作编号重复", "两个动作使用同一个编号，两条记录都会写出", "A repeated action id", "two actions share an id; both records are written"},
  {"rule:unused-action", "动作未被任何元素使用", "没有元素引用这个动作", "An action no element uses", "no element lists this action"},
  {"rule:kernel-no-size", "卷积核边长为 0", "编译器会丢弃这个动作", "The kernel's side is 0", "the compiler drops the action"},
  {"rule:kernel-too-large", "卷积核边长过大", "记录放不下，编译器会丢弃这个动作", "The kernel's side is too large", "its record would not fit; the compiler drops the action"},
  {"rule:kernel-short", "卷积核的数不够", "少于 边长×边长 个数，编译器会丢弃这个动作", "The kernel has too few values", "fewer than side × side values; the compiler drops the action"},
  {"rule:missing-value", "缺少必需的值", "动作离不开这个值，编译器会丢弃这个动作", "A required value is missing", "the action cannot do without it; the compiler drops the action"},
  {"rule:bad-choice", "无效的选项", "不是任何一个选项的名称，编译器会丢弃这个动作", "Not a valid choice", "none of its names; the compiler drops the action"},
  {"rule:dropped-action", "编译器会丢弃这个动作", "原因见编译器的说明", "The compiler drops this action", "the compiler's message says why"},
};
// clang-format on

constexpr const Words* find_words(std::string_view key) {
  // Walks the whole table in order and compares each key in full with `key`. It is constexpr, so
  // it can also run inside a constant expression. The first equal key wins, and each lookup costs
  // one pass over the table.
  for (const Words& w : kWords)
    if (w.key == key) return &w;
  // No row has exactly this key. Callers must test for null; param_words relies on this null to
  // fall back from an action's own words to the shared ones.
  return nullptr;
}

// Without allocating, at compile time: whether `prefix` + `name` (+ "/" + `rest`) has a row.
constexpr bool has_words(std::string_view prefix, std::string_view name,
                         std::string_view rest = {}) {
  // Matches `prefix`, `name` and `rest` against a key piece by piece, peeling each matched piece
  // off a local view, so no concatenated string is ever built. For example, prefix "param:", name
  // "mix_layer" and rest "method" against the key "param:mix_layer/method" leave
  // "mix_layer/method", then "/method". That is 7 characters, rest plus one, starting with '/',
  // followed by "method", so the row matches.
  for (const Words& w : kWords) {
    // A copy of the view, so remove_prefix below shortens only this local view and never the
    // table's key.
    std::string_view k = w.key;
    // substr from position 0 never throws. It only clamps when the key is shorter than the prefix,
    // so a short key simply compares unequal and is skipped.
    if (k.substr(0, prefix.size()) != prefix) continue;
    // Drops the matched prefix so the name can be compared from the key's new start.
    k.remove_prefix(prefix.size());
    // The name is only compared as a leading piece here. Whether it was the whole name is settled
    // by the remainder test below. For instance, name "re" passes this step for the key
    // "param:red" but leaves "d", which fails that test.
    if (k.substr(0, name.size()) != name) continue;
    // What remains is empty for an exact match, or "/" plus the param path for an action's own
    // words.
    k.remove_prefix(name.size());
    // Without `rest` the key must end right after the name. So the key "param:fill_color/red" does
    // not count as words for the name "fill_color" alone, because "/red" remains. With `rest` the
    // remainder must be exactly "/" plus `rest`, no more and no less.
    if (rest.empty() ? k.empty()
                     : (k.size() == rest.size() + 1 && k[0] == '/' && k.substr(1) == rest))
      return true;
  }
  // Reached when no row matches, including when no row has the prefix at all.
  return false;
}

// The words of an action's param: its own, else those of its path.
inline const Words* param_words(std::string_view action, std::string_view path) {
  // Builds the action's own key, allocating a std::string, which is why this lookup is inline
  // rather than constexpr. For example, action "threshold" with path "level" gives
  // "param:threshold/level", which has a row ("Level", the brightness where black turns white).
  std::string own = "param:" + std::string(action) + "/" + std::string(path);
  // Own words come first, so they override the shared ones. For "mix_layer" with path "method" the
  // blend-mode row is returned, not the shared "param:method" row about stretching a histogram.
  if (const Words* w = find_words(own)) return w;
  // The shared words of the path. For example, "pcl_noise" with path "level" has no own row and
  // gets "param:level". The result is null when neither row exists.
  return find_words("param:" + std::string(path));
}

// Runs only at compile time through the static_assert below and stops at the first failure.
// Despite its name, it does three things. It requires an exact "header:" row for each name in
// kHeaderFields and an exact "element:" row for each name in kElementFields. It also requires all
// four texts to be non-empty in every row of kWords.
constexpr bool header_and_elements_have_words() {
  // Uses has_words rather than find_words, so the key is compared in pieces and no "header:" +
  // name string has to be made during constant evaluation.
  for (const HeaderField& f : kHeaderFields)
    if (!has_words("header:", f.name)) return false;
  // Element attributes are checked the same way, with the "element:" prefix and an exact match, so
  // a row for some longer name would not count.
  for (const ElementField& f : kElementFields)
    if (!has_words("element:", f.name)) return false;
  // This loop covers the whole table, not just header and element rows. An action, param or rule
  // row with an empty text fails this same assertion.
  for (const Words& w : kWords)
    if (w.zh_label.empty() || w.zh_note.empty() || w.en_label.empty() || w.en_note.empty())
      return false;
  // Every header field and element attribute has its row, and no row lacks any of its four texts.
  return true;
}
// Placed after the constexpr functions it calls, since they must be defined before constant
// evaluation can use them. It is evaluated in every translation unit that includes this header.
// Its message cannot say which field or row failed, only that one did.
static_assert(header_and_elements_have_words(),
              "a header field or element attribute has no words in format/words.h, or a row "
              "lacks one of its four texts");

// Every rule of the rule book has the words a check shows for its findings.
constexpr bool every_rule_has_words() {
  // Each rule id in kRules needs a row keyed exactly "rule:" followed by the id. Only the row's
  // existence is tested here; the non-empty texts were already required by the check above.
  for (const Rule& r : kRules)
    if (!has_words("rule:", r.id)) return false;
  // Every rule in kRules has its row.
  return true;
}
// A new rule added to kRules without a "rule:" row stops the build here, in every file that
// includes this header.
static_assert(every_rule_has_words(), "a rule has no words in format/words.h");

}  // namespace vmx::format
