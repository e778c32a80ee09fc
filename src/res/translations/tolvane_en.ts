<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="zh_CN">
<context>
    <name>Aria2Agent</name>
    <message>
        <source>下载管理器不支持这种调用。</source>
        <translation>The download manager does not support this kind of call.</translation>
    </message>
    <message>
        <source>下载任务的参数个数不对。</source>
        <translation>A download task has the wrong number of arguments.</translation>
    </message>
    <message>
        <source>下载任务的参数类型不对。</source>
        <translation>A download task has an argument of the wrong type.</translation>
    </message>
    <message>
        <source>提交下载任务不需要参数。</source>
        <translation>Submitting the download tasks takes no arguments.</translation>
    </message>
    <message>
        <source>下载管理器没有这个成员。</source>
        <translation>The download manager has no such member.</translation>
    </message>
    <message>
        <source>下载管理器 aria2 没有应答：%1</source>
        <translation>The download manager aria2 did not answer: %1</translation>
    </message>
    <message>
        <source>下载管理器 aria2 拒绝了请求：%1</source>
        <translation>The download manager aria2 refused the request: %1</translation>
    </message>
    <message>
        <source>下载管理器 aria2 的应答无法识别。</source>
        <translation>The answer of the download manager aria2 could not be understood.</translation>
    </message>
</context>
<context>
    <name>Aria2Handoff</name>
    <message>
        <source>aria2 没有运行：%1 没有应答，没有发送任何项目。启动 aria2 的方法见 README 的“Downloading with aria2”一节。</source>
        <translation>aria2 is not running: nothing answers at %1, and no item was sent. The README section &quot;Downloading with aria2&quot; says how to start it.</translation>
    </message>
    <message>
        <source>TOLVANE_ARIA2_RPC 不是本机上的 http 地址（只接受 127.0.0.1、localhost 或 [::1]），没有发送任何项目。</source>
        <translation>TOLVANE_ARIA2_RPC is not an http address on this machine (only 127.0.0.1, localhost or [::1] are accepted); no item was sent.</translation>
    </message>
    <message>
        <source>aria2 没有接受第 %1 项：%2</source>
        <translation>aria2 did not take item %1: %2</translation>
    </message>
    <message>
        <source>其后的 %1 项没有发送。</source>
        <translation>The %1 items after it were not sent.</translation>
    </message>
    <message>
        <source>没有可交给 aria2 的项目。</source>
        <translation>There are no items to hand to aria2.</translation>
    </message>
    <message>
        <source>已交给 aria2：%1 个任务。</source>
        <translation>Handed to aria2: %1 tasks.</translation>
    </message>
    <message>
        <source>已交给 aria2：%1 个任务，文件保存在 %2。</source>
        <translation>Handed to aria2: %1 tasks; the files go to %2.</translation>
    </message>
    <message>
        <source>%1 项不是可下载的地址，没有发送（%2）。</source>
        <translation>%1 items are not addresses to download and were not sent (%2).</translation>
    </message>
    <message>
        <source>，</source>
        <translation>, </translation>
    </message>
    <message>
        <source>%1：%2 项</source>
        <translation>%1: %2</translation>
    </message>
    <message>
        <source>本地路径：%1 项</source>
        <translation>local path: %1</translation>
    </message>
    <message>
        <source>没有页面网址可解析的相对地址：%1 项</source>
        <translation>relative, with no page address to resolve against: %1</translation>
    </message>
    <message>
        <source>无法识别的地址：%1 项</source>
        <translation>not an address: %1</translation>
    </message>
</context>
<context>
    <name>BodyTextEdit</name>
    <message>
        <source>自动换行</source>
        <translation>Wrap lines</translation>
    </message>
</context>
<context>
    <name>CAboutDlg</name>
    <message>
        <source>Tolvane 1.0 版</source>
        <translation>Tolvane version 1.0</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>关于 Tolvane</source>
        <translation>About Tolvane</translation>
    </message>
</context>
<context>
    <name>COleDispatchDriver</name>
    <message>
        <source>自动化调用的参数个数不对。</source>
        <translation>An automation call has the wrong number of arguments.</translation>
    </message>
    <message>
        <source>自动化调用的参数类型不对。</source>
        <translation>An automation call has an argument of the wrong type.</translation>
    </message>
    <message>
        <source>自动化调用的返回值类型不对。</source>
        <translation>An automation call returned a value of the wrong type.</translation>
    </message>
</context>
<context>
    <name>CRequestSettingsDlg</name>
    <message>
        <source>User-Agent：</source>
        <translation>User-Agent:</translation>
    </message>
    <message>
        <source>附加请求头（每行一个“名称: 值”）：</source>
        <translation>Extra request headers (one “Name: value” a line):</translation>
    </message>
    <message>
        <source>Cookie：</source>
        <translation>Cookie:</translation>
    </message>
    <message>
        <source>响应内容上限：</source>
        <translation>Body limit:</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>请求设置</source>
        <translation>Request Settings</translation>
    </message>
    <message>
        <source>User-Agent：%1</source>
        <translation>User-Agent: %1</translation>
    </message>
    <message>
        <source>附加请求头第 %1 行：%2</source>
        <translation>Extra headers, line %1: %2</translation>
    </message>
    <message numerus="yes">
        <source>（另有 %n 行有误）</source>
        <translation>
            <numerusform> (and %n more wrong line)</numerusform>
            <numerusform> (and %n more wrong lines)</numerusform>
        </translation>
    </message>
    <message>
        <source>Cookie：%1</source>
        <translation>Cookie: %1</translation>
    </message>
    <message>
        <source>响应内容上限：请写 1 B 到 2 GiB 之间的大小，如 512K、64M、1G。</source>
        <translation>Body limit: write a size from 1 B to 2 GiB, such as 512K, 64M or 1G.</translation>
    </message>
    <message>
        <source>自定义</source>
        <translation>Custom</translation>
    </message>
    <message>
        <source>Cookie 只发给网址中的主机，不随重定向发往别的主机。</source>
        <translation>The cookies go only to the host the URL names, never to another host a redirect leads to.</translation>
    </message>
    <message>
        <source>环境变量 %1 设定了 %2，它设定期间以它为准。</source>
        <translation>The environment variable %1 sets %2, which holds while it is set.</translation>
    </message>
    <message>
        <source>1 B 到 2 GiB，默认 1 GiB。</source>
        <translation>1 B to 2 GiB; 1 GiB by default.</translation>
    </message>
    <message>
        <source>Cookie 和 Authorization 请求头只用于本次运行，不写入设置文件。</source>
        <translation>The cookies and Authorization headers are used for this run only and never written to the settings file.</translation>
    </message>
</context>
<context>
    <name>CTolvaneApp</name>
    <message>
        <source>OLE 初始化 失败！</source>
        <translation>Initialization failed!</translation>
    </message>
</context>
<context>
    <name>CTolvaneDlg</name>
    <message>
        <source>关于 Tolvane(&amp;A)...</source>
        <translation>&amp;About Tolvane...</translation>
    </message>
    <message>
        <source>获取(&amp;G)</source>
        <translation>&amp;Get</translation>
    </message>
    <message>
        <source>粘贴(&amp;P)</source>
        <translation>&amp;Paste</translation>
    </message>
    <message>
        <source>清除(&amp;C)</source>
        <translation>&amp;Clear</translation>
    </message>
    <message>
        <source>停止(&amp;S)</source>
        <translation>&amp;Stop</translation>
    </message>
    <message>
        <source>窗口置顶</source>
        <translation>On top</translation>
    </message>
    <message>
        <source>悬浮窗口</source>
        <translation>Floating</translation>
    </message>
    <message>
        <source>已停止</source>
        <translation>Stopped</translation>
    </message>
    <message>
        <source>HTML 头</source>
        <translation>Headers</translation>
    </message>
    <message>
        <source>HTML 内容</source>
        <translation>Body</translation>
    </message>
    <message>
        <source>提取内容</source>
        <translation>Extracted</translation>
    </message>
    <message>
        <source>失败</source>
        <translation>Failed</translation>
    </message>
    <message numerus="yes">
        <source>%n 次重定向</source>
        <translation>
            <numerusform>%n redirect</numerusform>
            <numerusform>%n redirects</numerusform>
        </translation>
    </message>
    <message>
        <source>退出 Tolvane？页面上的内容将丢失。</source>
        <translation>Quit Tolvane? What the pages show will be lost.</translation>
    </message>
    <message>
        <source>退出</source>
        <translation>Quit</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>正在接收：%1</source>
        <translation>Receiving: %1</translation>
    </message>
    <message>
        <source>双击恢复窗口</source>
        <translation>Double-click to bring the window back</translation>
    </message>
    <message>
        <source>请求设置(&amp;R)…</source>
        <translation>&amp;Request Settings…</translation>
    </message>
    <message>
        <source>无法读回保存的响应内容，没有换用所选的编码。</source>
        <translation>The kept response body could not be read back; the chosen charset was not applied.</translation>
    </message>
</context>
<context>
    <name>CUIRegExpress</name>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>常用的正则表达式</source>
        <translation>Common Patterns</translation>
    </message>
    <message>
        <source>匹配常用的URL</source>
        <translation>URLs</translation>
    </message>
    <message>
        <source>http://, ftp:// 等都能匹配</source>
        <translation>Matches http://, ftp:// and the like</translation>
    </message>
    <message>
        <source>匹配Email地址</source>
        <translation>E-mail addresses</translation>
    </message>
    <message>
        <source>评注：tolvane@example.com</source>
        <translation>For example: tolvane@example.com</translation>
    </message>
    <message>
        <source>移动手机</source>
        <translation>China Mobile numbers</translation>
    </message>
    <message>
        <source>134、135、136、137、138、139、147、150、151、152、157、158、159、182、187、188</source>
        <translation>134, 135, 136, 137, 138, 139, 147, 150, 151, 152, 157, 158, 159, 182, 187, 188</translation>
    </message>
    <message>
        <source>电信手机</source>
        <translation>China Telecom numbers</translation>
    </message>
    <message>
        <source>133、153、180、189</source>
        <translation>133, 153, 180, 189</translation>
    </message>
    <message>
        <source>联通手机</source>
        <translation>China Unicom numbers</translation>
    </message>
    <message>
        <source>130、131、132、155、156、185、186</source>
        <translation>130, 131, 132, 155, 156, 185, 186</translation>
    </message>
    <message>
        <source>匹配国内电话号码</source>
        <translation>Chinese landline numbers</translation>
    </message>
    <message>
        <source>匹配形式如 0511-4405222 或 021-87888822</source>
        <translation>Numbers such as 0511-4405222 or 021-87888822</translation>
    </message>
    <message>
        <source>匹配腾讯QQ号</source>
        <translation>Tencent QQ numbers</translation>
    </message>
    <message>
        <source>腾讯QQ号从10000开始</source>
        <translation>QQ numbers start at 10000</translation>
    </message>
    <message>
        <source>匹配中国邮政编码</source>
        <translation>Chinese postcodes</translation>
    </message>
    <message>
        <source>中国邮政编码为6位数字</source>
        <translation>Chinese postcodes have 6 digits</translation>
    </message>
    <message>
        <source>匹配身份证</source>
        <translation>Chinese ID card numbers</translation>
    </message>
    <message>
        <source>中国的身份证为15位或18位</source>
        <translation>Chinese ID card numbers have 15 or 18 digits</translation>
    </message>
    <message>
        <source>匹配ip地址</source>
        <translation>IP addresses</translation>
    </message>
    <message>
        <source>提取ip地址时有用</source>
        <translation>Useful for extracting IP addresses</translation>
    </message>
    <message>
        <source>说明</source>
        <translation>Description</translation>
    </message>
    <message>
        <source>备注</source>
        <translation>Remark</translation>
    </message>
    <message>
        <source>添加(&amp;A)…</source>
        <translation>&amp;Add…</translation>
    </message>
    <message>
        <source>编辑(&amp;E)…</source>
        <translation>&amp;Edit…</translation>
    </message>
    <message>
        <source>删除(&amp;D)</source>
        <translation>&amp;Delete</translation>
    </message>
    <message>
        <source>匹配链接地址（href）</source>
        <translation>Link addresses (href)</translation>
    </message>
    <message>
        <source>&lt;a href=&quot;…&quot;&gt; 等的地址，如 /news/1.html</source>
        <translation>Addresses of &lt;a href=&quot;…&quot;&gt; and the like, such as /news/1.html</translation>
    </message>
    <message>
        <source>匹配图片地址（src）</source>
        <translation>Image addresses (src)</translation>
    </message>
    <message>
        <source>&lt;img src=&quot;…&quot;&gt; 等的地址，如 /images/logo.png</source>
        <translation>Addresses of &lt;img src=&quot;…&quot;&gt; and the like, such as /images/logo.png</translation>
    </message>
    <message>
        <source>匹配邮件链接（mailto）</source>
        <translation>Mail links (mailto)</translation>
    </message>
    <message>
        <source>&lt;a href=&quot;mailto:…&quot;&gt; 中的 Email 地址</source>
        <translation>The e-mail address in &lt;a href=&quot;mailto:…&quot;&gt;</translation>
    </message>
    <message>
        <source>正则表达式（%1）</source>
        <translation>Pattern (%1)</translation>
    </message>
    <message>
        <source>添加一个自己的正则表达式；“搜索内容”框中的表达式会预先填好。</source>
        <translation>Add a pattern of your own; the pattern box&apos;s text is filled in for you.</translation>
    </message>
    <message>
        <source>（没有 %1 写法）</source>
        <translation>(no %1 form)</translation>
    </message>
    <message>
        <source>%1（自己添加的表达式）</source>
        <translation>%1 (a pattern of your own)</translation>
    </message>
    <message>
        <source>删除自己的正则表达式“%1”？</source>
        <translation>Delete your pattern “%1”?</translation>
    </message>
    <message>
        <source>删除</source>
        <translation>Delete</translation>
    </message>
    <message>
        <source>自己的正则表达式无法保存：设置文件 %1 不能写入。下次启动时它们将不在列表中。</source>
        <translation>Your patterns could not be saved: the settings file %1 cannot be written. They will be missing from the list at the next start.</translation>
    </message>
    <message>
        <source>Boost：%1
MFC ATL：%2</source>
        <translation>Boost: %1
MFC ATL: %2</translation>
    </message>
</context>
<context>
    <name>CUITabHtmlBody</name>
    <message>
        <source>搜索(&amp;S)</source>
        <translation>&amp;Search</translation>
    </message>
    <message>
        <source>提取(&amp;P)</source>
        <translation>E&amp;xtract</translation>
    </message>
    <message>
        <source>清空(&amp;L)</source>
        <translation>C&amp;lear</translation>
    </message>
    <message>
        <source>复制(&amp;C)</source>
        <translation>&amp;Copy</translation>
    </message>
    <message>
        <source>另存为(&amp;A)</source>
        <translation>Save &amp;As</translation>
    </message>
    <message>
        <source>编码：</source>
        <translation>Charset:</translation>
    </message>
    <message>
        <source>正则表达式：</source>
        <translation>Engine:</translation>
    </message>
    <message>
        <source>匹配项目：                     个</source>
        <translation>Matches:</translation>
    </message>
    <message>
        <source>常用正则表达式</source>
        <translation>Common patterns</translation>
    </message>
    <message>
        <source>搜索内容：</source>
        <translation>Pattern:</translation>
    </message>
    <message>
        <source>Boost.Xpressive：收集每个完整的匹配，不区分大小写。</source>
        <translation>Boost.Xpressive: collects every whole match, ignoring case.</translation>
    </message>
    <message>
        <source>Tolvane 自己的花括号捕获写法：区分大小写，只收集 {…} 捕获到的内容。</source>
        <translation>Tolvane&apos;s own brace-capture dialect: minds case, collects only what {…} captures.</translation>
    </message>
    <message>
        <source>搜索用的正则表达式引擎。Boost 收集每个完整的匹配；MFC ATL 是 Tolvane 自己的花括号捕获写法，只收集 {…} 捕获到的内容。</source>
        <translation>The regex engine of the search. Boost collects every whole match; MFC ATL is Tolvane&apos;s own brace-capture dialect and collects only what {…} captures.</translation>
    </message>
    <message>
        <source>要在正文中查找的正则表达式。按回车或“搜索”开始；找到的内容会被高亮，F3 和 Shift+F3 在高亮之间跳转。</source>
        <translation>The regular expression to look for in the body. Press Enter or Search to run it; what it finds is highlighted, and F3 and Shift+F3 step through the highlights.</translation>
    </message>
    <message>
        <source>自动</source>
        <translation>Auto</translation>
    </message>
    <message>
        <source>正则表达式搜索失败，请检查表达式是否正确！</source>
        <translation>The regular expression search failed. Please check the expression!</translation>
    </message>
    <message>
        <source>找不到匹配的结果，请检查表达式是否正确！</source>
        <translation>No matches found. Please check the expression!</translation>
    </message>
    <message>
        <source>搜索失败，请检查正则表达式是否正确！</source>
        <translation>The search failed. Please check the regular expression!</translation>
    </message>
    <message>
        <source>停止</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>搜索中 %1 秒</source>
        <translation>Searching, %1 s</translation>
    </message>
    <message>
        <source>正文已改变，搜索已停止</source>
        <translation>The body changed; the search was stopped</translation>
    </message>
    <message>
        <source>搜索已停止</source>
        <translation>Search stopped</translation>
    </message>
    <message>
        <source>正则表达式对这段内容过于复杂，无法完成搜索！</source>
        <translation>The regular expression is too complex for this text; the search could not finish!</translation>
    </message>
    <message>
        <source>从现成的和自己添加的正则表达式中选一个，按所选引擎的写法填入搜索内容框。</source>
        <translation>Pick a ready-made pattern or one of your own; its form for the chosen engine goes into the pattern box.</translation>
    </message>
</context>
<context>
    <name>CUITabHtmlHead</name>
    <message>
        <source>清空(&amp;L)</source>
        <translation>C&amp;lear</translation>
    </message>
    <message>
        <source>复制(&amp;C)</source>
        <translation>&amp;Copy</translation>
    </message>
    <message>
        <source>另存为(&amp;S)</source>
        <translation>&amp;Save As</translation>
    </message>
</context>
<context>
    <name>CUITabSourceList</name>
    <message>
        <source>清空(&amp;L)</source>
        <translation>C&amp;lear</translation>
    </message>
    <message>
        <source>复制(&amp;C)</source>
        <translation>&amp;Copy</translation>
    </message>
    <message>
        <source>另存为(&amp;S)</source>
        <translation>&amp;Save As</translation>
    </message>
    <message>
        <source>迅雷下载(&amp;T)</source>
        <translation>&amp;Download</translation>
    </message>
    <message>
        <source>将交给 aria2 的项目：最近一次搜索的 %1 项</source>
        <translation>To hand to aria2: the %1 items of the last search</translation>
    </message>
</context>
<context>
    <name>CharsetSource</name>
    <message>
        <source>响应头</source>
        <translation>header</translation>
    </message>
    <message>
        <source>BOM</source>
        <translation>BOM</translation>
    </message>
    <message>
        <source>meta</source>
        <translation>meta</translation>
    </message>
    <message>
        <source>XML 声明</source>
        <translation>XML declaration</translation>
    </message>
    <message>
        <source>JSON</source>
        <translation>JSON</translation>
    </message>
    <message>
        <source>校验</source>
        <translation>validated</translation>
    </message>
    <message>
        <source>检测</source>
        <translation>detected</translation>
    </message>
    <message>
        <source>默认</source>
        <translation>default</translation>
    </message>
    <message>
        <source>手动选择</source>
        <translation>chosen</translation>
    </message>
</context>
<context>
    <name>FetchErrors</name>
    <message>
        <source>找不到服务器：无法解析网址中的主机名。</source>
        <translation>Server not found: the host name in the URL could not be resolved.</translation>
    </message>
    <message>
        <source>无法连接到服务器：连接被拒绝。</source>
        <translation>Cannot connect to the server: the connection was refused.</translation>
    </message>
    <message>
        <source>连接超时：服务器没有及时响应。</source>
        <translation>Connection timed out: the server did not answer in time.</translation>
    </message>
    <message>
        <source>无法建立安全连接：服务器的证书不受信任，或安全握手失败。</source>
        <translation>Cannot make a secure connection: the server&apos;s certificate is not trusted, or the secure handshake failed.</translation>
    </message>
    <message>
        <source>网址无效，请检查输入的网址。</source>
        <translation>Invalid URL. Please check the URL you entered.</translation>
    </message>
    <message>
        <source>获取失败，错误代码：%1。</source>
        <translation>The fetch failed, error code %1.</translation>
    </message>
    <message>
        <source>网址为空：请输入要获取的网址。</source>
        <translation>No URL: please enter the URL to fetch.</translation>
    </message>
    <message>
        <source>页面不完整：三次获取都缺少结尾的 &lt;/html&gt;。</source>
        <translation>Incomplete page: all three fetches lacked the closing &lt;/html&gt;.</translation>
    </message>
    <message>
        <source>请求设置无效：请求方法、附加请求头、Cookie 或代理的写法不正确。</source>
        <translation>Invalid request settings: the method, an extra header, the cookies or the proxy is not written correctly.</translation>
    </message>
    <message>
        <source>无法建立网络会话。</source>
        <translation>Cannot open a network session.</translation>
    </message>
    <message>
        <source>网络库内部错误，获取未能完成。</source>
        <translation>Internal error of the network library; the fetch could not be completed.</translation>
    </message>
    <message>
        <source>不支持的网址协议：只能获取 http:// 和 https:// 开头的网址。</source>
        <translation>Unsupported URL scheme: only URLs that start with http:// or https:// can be fetched.</translation>
    </message>
    <message>
        <source>登录失败：服务器或代理没有接受所给的用户名和密码。</source>
        <translation>Login failed: the server or proxy did not accept the user name and password given.</translation>
    </message>
    <message>
        <source>获取已取消。</source>
        <translation>The fetch was cancelled.</translation>
    </message>
    <message>
        <source>连接中断：传输途中与服务器的连接断开了。</source>
        <translation>Connection lost: the connection to the server broke off during the transfer.</translation>
    </message>
    <message>
        <source>服务器的响应无效：不是可读的 HTTP 响应。</source>
        <translation>Invalid server response: not a readable HTTP response.</translation>
    </message>
    <message>
        <source>重定向次数过多（超过 10 次）</source>
        <translation>Too many redirects (more than 10)</translation>
    </message>
    <message>
        <source>服务器的响应头过大，无法读取。</source>
        <translation>The server&apos;s response header is too large to read.</translation>
    </message>
    <message>
        <source>内存不足</source>
        <translation>Not enough memory</translation>
    </message>
    <message>
        <source>响应内容超过 %2，只保留了前 %2</source>
        <translation>The response body is larger than %2; only the first %2 were kept</translation>
    </message>
    <message>
        <source>响应使用了未请求的传输编码“%2”，没有读取响应内容。</source>
        <translation>The response uses the transfer coding “%2”, which was not requested; its body was not read.</translation>
    </message>
</context>
<context>
    <name>FetchOptions</name>
    <message>
        <source>WinHttpClient（默认）</source>
        <translation>WinHttpClient (default)</translation>
    </message>
    <message>
        <source>桌面浏览器：Chrome（Windows）</source>
        <translation>Desktop browser: Chrome (Windows)</translation>
    </message>
    <message>
        <source>桌面浏览器：Firefox（Windows）</source>
        <translation>Desktop browser: Firefox (Windows)</translation>
    </message>
    <message>
        <source>手机浏览器：Chrome（Android）</source>
        <translation>Mobile browser: Chrome (Android)</translation>
    </message>
    <message>
        <source>手机浏览器：Safari（iPhone）</source>
        <translation>Mobile browser: Safari (iPhone)</translation>
    </message>
    <message>
        <source>缺少冒号：每行应写作“名称: 值”。</source>
        <translation>Missing colon: each line is written “Name: value”.</translation>
    </message>
    <message>
        <source>冒号前缺少名称。</source>
        <translation>No name before the colon.</translation>
    </message>
    <message>
        <source>名称中有不允许的字符：只能用英文字母、数字和 !#$%&amp;&apos;*+-.^_`|~。</source>
        <translation>The name holds a character that is not allowed: only letters A to Z, digits and !#$%&amp;&apos;*+-.^_`|~ may be used.</translation>
    </message>
    <message>
        <source>值中不能有回车符或换行符。</source>
        <translation>The value must not contain a carriage return or line feed.</translation>
    </message>
    <message>
        <source>值中不能有控制字符。</source>
        <translation>The value must not contain control characters.</translation>
    </message>
</context>
<context>
    <name>PatternEditDialog</name>
    <message>
        <source>说明：</source>
        <translation>Description:</translation>
    </message>
    <message>
        <source>Boost 写法：</source>
        <translation>Boost form:</translation>
    </message>
    <message>
        <source>MFC ATL 写法：</source>
        <translation>MFC ATL form:</translation>
    </message>
    <message>
        <source>备注：</source>
        <translation>Remark:</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>我的正则表达式</source>
        <translation>My pattern</translation>
    </message>
    <message>
        <source>添加正则表达式</source>
        <translation>Add a pattern</translation>
    </message>
    <message>
        <source>编辑正则表达式</source>
        <translation>Edit a pattern</translation>
    </message>
    <message>
        <source>Boost.Xpressive 的写法：收集每个完整的匹配，不区分大小写。</source>
        <translation>Boost.Xpressive&apos;s syntax: collects every whole match, ignores case.</translation>
    </message>
    <message>
        <source>Tolvane 自己的花括号捕获写法：区分大小写，只收集 {…} 捕获到的内容。</source>
        <translation>Tolvane&apos;s own brace-capture dialect: minds case, collects only what {…} captures.</translation>
    </message>
    <message>
        <source>至少填写一种写法。选用时，填入与“HTML 内容”页所选引擎相符的写法。</source>
        <translation>Fill in at least one form. When the pattern is chosen, the form for the engine chosen on the “Body” page is used.</translation>
    </message>
    <message>
        <source>请至少填写一种写法：Boost 或 MFC ATL。</source>
        <translation>Fill in at least one form: Boost or MFC ATL.</translation>
    </message>
    <message>
        <source>MFC ATL 写法没有花括号 {…}：这个引擎只收集花括号捕获的内容，搜索时什么也不会收集。</source>
        <translation>The MFC ATL form has no braces {…}: that engine collects only what braces capture, so a search would collect nothing.</translation>
    </message>
</context>
<context>
    <name>PatternErrors</name>
    <message>
        <source>表达式太大，内存不足。</source>
        <translation>The pattern is too large: not enough memory.</translation>
    </message>
    <message>
        <source>“{”没有对应的“}”。</source>
        <translation>&quot;{&quot; has no matching &quot;}&quot;.</translation>
    </message>
    <message>
        <source>“(”没有对应的“)”。</source>
        <translation>&quot;(&quot; has no matching &quot;)&quot;.</translation>
    </message>
    <message>
        <source>字符集合没有以“]”结束，或其中的“-”缺少范围的终点。</source>
        <translation>A character set is not closed by &quot;]&quot;, or a &quot;-&quot; in it lacks the end of its range.</translation>
    </message>
    <message>
        <source>无法展开反斜杠缩写。</source>
        <translation>A backslash abbreviation could not be expanded.</translation>
    </message>
    <message>
        <source>字符集合“[]”或“[^]”是空的。</source>
        <translation>The character set &quot;[]&quot; or &quot;[^]&quot; is empty.</translation>
    </message>
    <message>
        <source>反向引用的编号没有对应在它之前出现的“{”组。</source>
        <translation>The backreference&apos;s number names no &quot;{&quot; group opened before it.</translation>
    </message>
    <message>
        <source>字符范围的终点小于起点。</source>
        <translation>A character range ends below its start.</translation>
    </message>
    <message>
        <source>“*”或“+”重复的内容可以匹配空文本。</source>
        <translation>&quot;*&quot; or &quot;+&quot; repeats something that can match the empty text.</translation>
    </message>
    <message>
        <source>没有给出表达式。</source>
        <translation>No pattern was given.</translation>
    </message>
    <message>
        <source>“*”、“+”或“?”前面没有可以重复的内容。</source>
        <translation>&quot;*&quot;, &quot;+&quot; or &quot;?&quot; has nothing before it to repeat.</translation>
    </message>
    <message>
        <source>无效的排序元素名称。</source>
        <translation>An invalid collating element name.</translation>
    </message>
    <message>
        <source>无效的字符类名称。</source>
        <translation>An invalid character class name.</translation>
    </message>
    <message>
        <source>无效的转义，或表达式以反斜杠结尾。</source>
        <translation>An invalid escape, or a backslash at the end of the pattern.</translation>
    </message>
    <message>
        <source>反向引用指向不存在的组。</source>
        <translation>A backreference names a group that does not exist.</translation>
    </message>
    <message>
        <source>“[”和“]”不成对。</source>
        <translation>&quot;[&quot; and &quot;]&quot; do not pair up.</translation>
    </message>
    <message>
        <source>“(”和“)”不成对。</source>
        <translation>&quot;(&quot; and &quot;)&quot; do not pair up.</translation>
    </message>
    <message>
        <source>“{”和“}”不成对。</source>
        <translation>&quot;{&quot; and &quot;}&quot; do not pair up.</translation>
    </message>
    <message>
        <source>“{}”中的重复次数无效。</source>
        <translation>An invalid count in &quot;{}&quot;.</translation>
    </message>
    <message>
        <source>无效的字符范围。</source>
        <translation>An invalid character range.</translation>
    </message>
    <message>
        <source>“*”、“+”、“?”或“{”前面没有可以重复的内容。</source>
        <translation>&quot;*&quot;, &quot;+&quot;, &quot;?&quot; or &quot;{&quot; has nothing before it to repeat.</translation>
    </message>
    <message>
        <source>命名捕获组的用法无效。</source>
        <translation>An invalid use of a named capture group.</translation>
    </message>
    <message>
        <source>向后查找的内容长度必须固定。</source>
        <translation>A look-behind must match a text of fixed length.</translation>
    </message>
    <message>
        <source>表达式无效。</source>
        <translation>The pattern is not valid.</translation>
    </message>
    <message>
        <source>位置：第 %1 个字符。</source>
        <translation>Position: character %1.</translation>
    </message>
</context>
<context>
    <name>SaveTextToFile</name>
    <message>
        <source>写入 %1 时发生意外错误。</source>
        <translation>An unexpected error occurred while writing %1.</translation>
    </message>
    <message>
        <source>Unicode 文本 (UTF-16LE)</source>
        <translation>Unicode text (UTF-16LE)</translation>
    </message>
    <message>
        <source>UTF-8 文本</source>
        <translation>UTF-8 text</translation>
    </message>
    <message>
        <source>html文件(*.html)</source>
        <translation>HTML files (*.html)</translation>
    </message>
    <message>
        <source>所有文件(*.*)</source>
        <translation>All files (*.*)</translation>
    </message>
    <message>
        <source>创建文件失败！</source>
        <translation>Could not create the file!</translation>
    </message>
</context>
<context>
    <name>TolvaneCli</name>
    <message>
        <source>命令行有误：%1</source>
        <translation>Bad command line: %1</translation>
    </message>
    <message>
        <source>用 --help 查看所有选项。</source>
        <translation>See --help for every option.</translation>
    </message>
    <message>
        <source>没有要获取的网址。</source>
        <translation>No URL to fetch.</translation>
    </message>
    <message>
        <source>“-”只能出现一次。</source>
        <translation>&quot;-&quot; may be given only once.</translation>
    </message>
    <message>
        <source>不认识的编码“%1”。可选的编码：%2</source>
        <translation>Unknown charset &quot;%1&quot;. The charsets offered: %2</translation>
    </message>
    <message>
        <source>获取一个网址，显示服务器发回的内容，并用正则表达式提取其中的部分：Tolvane 的命令行版本。</source>
        <translation>Fetch a URL, show what the server sends back, and pull pieces out of it with regular expressions: Tolvane on the command line.</translation>
    </message>
    <message>
        <source>用法</source>
        <translation>Usage</translation>
    </message>
    <message>
        <source>选项</source>
        <translation>OPTIONS</translation>
    </message>
    <message>
        <source>网址</source>
        <translation>URLs</translation>
    </message>
    <message>
        <source>退出状态：0 每个网址都获取成功（使用 -e 时还找到了项目）；1 没有找到项目；2 有网址获取失败；3 正则表达式有误；4 命令行有误。
语言：与窗口相同，由 LANGUAGE、LC_ALL、LC_MESSAGES、LANG 中第一个 Tolvane 会说的语言决定。</source>
        <translation>Exit status: 0 every URL was fetched (and, with -e, items were found); 1 no items found; 2 a URL could not be fetched; 3 a bad regular expression; 4 a bad command line.
Language: as in the window, the first of LANGUAGE, LC_ALL, LC_MESSAGES and LANG that Tolvane speaks.</translation>
    </message>
    <message>
        <source>输出</source>
        <translation>Output</translation>
    </message>
    <message>
        <source>搜索</source>
        <translation>Search</translation>
    </message>
    <message>
        <source>请求</source>
        <translation>Request</translation>
    </message>
    <message>
        <source>批量</source>
        <translation>Batch</translation>
    </message>
    <message>
        <source>要获取的网址（不写 http:// 时自动加上）；“-”表示从标准输入逐行读取网址</source>
        <translation>The URL to fetch (http:// is put in front when it names no scheme); &quot;-&quot; reads URLs from standard input, one a line</translation>
    </message>
    <message>
        <source>先写出响应头（重定向链中的每一个），再写出其余内容</source>
        <translation>Write the response heads first (every head of the redirect chain), then the rest</translation>
    </message>
    <message>
        <source>只写出响应头（内容照样获取；不与 -e 同用）</source>
        <translation>Write only the response heads (the body is fetched all the same; not with -e)</translation>
    </message>
    <message>
        <source>写入文件而不是标准输出</source>
        <translation>Write to FILE instead of standard output</translation>
    </message>
    <message>
        <source>以 UTF-16LE（无字节顺序标记，即窗口保存的“Unicode 文本”）写入 --output 的文件</source>
        <translation>Write the --output file as UTF-16LE without a byte order mark (the window&apos;s &quot;Unicode text&quot;)</translation>
    </message>
    <message>
        <source>写出一个 JSON 对象（批量时为对象的数组）：网址、状态、每个响应头、编码及其来源、内容长度，使用 -e 时还有找到的项目及其位置</source>
        <translation>Write one JSON object (an array of them for a batch): the URLs, the status, every head, the charset and where it came from, the body length, and with -e the items found with their positions</translation>
    </message>
    <message>
        <source>每个网址写出一行 JSON 对象</source>
        <translation>Write one JSON object a line, one for each URL</translation>
    </message>
    <message>
        <source>用正则表达式搜索内容，每行写出一个找到的项目</source>
        <translation>Search the body with PATTERN and write each item found on a line of its own</translation>
    </message>
    <message>
        <source>搜索引擎：boost（默认：收集整个匹配，不区分大小写）或 atl（MFC ATL：只收集 {…} 捕获的内容，区分大小写）</source>
        <translation>The search engine: boost (the default: collects whole matches, ignores case) or atl (MFC ATL: collects only what {…} captures, minds case)</translation>
    </message>
    <message>
        <source>只写出找到的项目数（与 -e 同用）</source>
        <translation>Write only the number of items found (with -e)</translation>
    </message>
    <message>
        <source>用这个编码解码内容，与窗口的“编码”列表相同：%1</source>
        <translation>Decode the body with this charset, as the window&apos;s &quot;Charset&quot; list does: %1</translation>
    </message>
    <message>
        <source>请求的 User-Agent（默认 WinHttpClient）</source>
        <translation>The User-Agent of the request (default WinHttpClient)</translation>
    </message>
    <message>
        <source>添加一行请求头“名称: 值”，可以重复</source>
        <translation>Add a request header line &quot;Name: value&quot;; may be repeated</translation>
    </message>
    <message>
        <source>随请求发送的 Cookie 文本</source>
        <translation>Cookie text to send with the request</translation>
    </message>
    <message>
        <source>通过这个代理获取（host:port 或 scheme://host:port）</source>
        <translation>Fetch through this proxy (host:port or scheme://host:port)</translation>
    </message>
    <message>
        <source>每个网址最多用的时间（秒）：到时停止获取并报告超时；0 表示不限（默认）</source>
        <translation>The longest a URL may take, in seconds: then its fetch stops and reports a time-out; 0 for no limit (the default)</translation>
    </message>
    <message>
        <source>从文件逐行读取网址（跳过空行和以 # 开头的行）</source>
        <translation>Read URLs from FILE, one a line (blank lines and lines starting with # are skipped)</translation>
    </message>
    <message>
        <source>同时获取的网址数（默认 8）</source>
        <translation>How many URLs are fetched at once (default 8)</translation>
    </message>
    <message>
        <source>按完成的先后写出结果，而不按输入的顺序</source>
        <translation>Write the results as they complete, not in input order</translation>
    </message>
    <message>
        <source>其他</source>
        <translation>Other</translation>
    </message>
    <message>
        <source>显示帮助并退出</source>
        <translation>Show this help and exit</translation>
    </message>
    <message>
        <source>显示版本并退出</source>
        <translation>Show the version and exit</translation>
    </message>
    <message>
        <source>原因：%1</source>
        <translation>Reason: %1</translation>
    </message>
    <message>
        <source>写入输出失败：%1</source>
        <translation>Writing the output failed: %1</translation>
    </message>
    <message>
        <source>%1/%2 个网址</source>
        <translation>%1/%2 URLs</translation>
    </message>
    <message>
        <source>无法写入 %1：%2</source>
        <translation>Cannot write %1: %2</translation>
    </message>
    <message>
        <source>无法读取网址列表 %1：%2</source>
        <translation>Cannot read the URL list %1: %2</translation>
    </message>
    <message>
        <source>把每个网页找到的项目交给 aria2，与窗口的“迅雷下载”相同：相对地址按网页解析，网页作为 Referer；aria2 的地址和密钥取自 TOLVANE_ARIA2_RPC 和 TOLVANE_ARIA2_SECRET（与 -e 同用）</source>
        <translation>Hand the items found on each page to aria2, as the window&apos;s download button does: relative addresses resolved against the page, the page sent as Referer; aria2&apos;s endpoint and secret from TOLVANE_ARIA2_RPC and TOLVANE_ARIA2_SECRET (with -e)</translation>
    </message>
    <message>
        <source>每个网址最多保留的内容，如 512M、2G：超过的部分不读取并报告；默认取 TOLVANE_MAX_BODY，没有时为 1 GiB</source>
        <translation>The most of each body kept, such as 512M or 2G: what comes past it is not read, and the fetch says so; the default is TOLVANE_MAX_BODY, else 1 GiB</translation>
    </message>
    <message>
        <source>内容上限“%1”无效：应为 1 字节到 2 GiB 之间的大小，如 1048576、512M、2G。</source>
        <translation>Invalid body limit &quot;%1&quot;: give a size from 1 byte to 2 GiB, such as 1048576, 512M or 2G.</translation>
    </message>
    <message>
        <source>请求头“%1”无效：%2</source>
        <translation>Invalid request header &quot;%1&quot;: %2</translation>
    </message>
    <message>
        <source>User-Agent 无效：%1</source>
        <translation>Invalid User-Agent: %1</translation>
    </message>
    <message>
        <source>Cookie 文本无效：%1</source>
        <translation>Invalid cookie text: %1</translation>
    </message>
    <message>
        <source>不在终端上显示进度，也不报告顺利完成的 aria2 交接</source>
        <translation>Show no progress on the terminal, and no report of a hand-off to aria2 that went well</translation>
    </message>
</context>
<context>
    <name>UrlHistoryBox</name>
    <message>
        <source>清除历史</source>
        <translation>Clear History</translation>
    </message>
</context>
</TS>
