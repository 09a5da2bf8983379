<?xml version="1.0" encoding="utf-8"?>
<!-- SPDX-License-Identifier: GPL-3.0-or-later -->
<!DOCTYPE TS>
<TS version="2.1" language="ja_JP">
<context>
    <name>Settings</name>
    <message>
        <source>MMC TYPE:</source>
        <translation>MMCタイプ:</translation>
    </message>
    <message>
        <source>MBC TYPE:</source>
        <translation>MBCタイプ:</translation>
    </message>
    <message>
        <source>ROM SIZE:</source>
        <translation>ROMサイズ:</translation>
    </message>
    <message>
        <source>RAM TYPE:</source>
        <translation>RAMタイプ:</translation>
    </message>
    <message>
        <source>RAM SIZE:</source>
        <translation>RAMサイズ:</translation>
    </message>
    <message>
        <source>Not Used:</source>
        <translation>未使用:</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>設定</translation>
    </message>
    <message>
        <source>Read once, even where the list does not confirm the image</source>
        <translation>参照リストでイメージを確かめられなくても一回だけ読み出す</translation>
    </message>
    <message>
        <source>An image that the reference list does not confirm is read a second time to compare (a cartridge's own checksum can agree over two bits read wrong). Checked, it is read once: faster, but a bit read wrong through dirty contacts can go unseen.</source>
        <translation>参照リストで確かめられないイメージは、比較のためもう一度読み出します (カートリッジ自身のチェックサムは、読み誤った 2 ビットがあっても一致することがあります)。チェックすると一回だけ読み出します。速くなりますが、汚れた端子で読み誤ったビットに気づかないことがあります。</translation>
    </message>
</context>
<context>
    <name>TabAbout</name>
    <message>
        <source>Web site: </source>
        <translation>ウェブサイト: </translation>
    </message>
    <message>
        <source>Support BBS : </source>
        <translation>サポート掲示板 : </translation>
    </message>
    <message>
        <source>Email: </source>
        <translation>メール: </translation>
    </message>
    <message>
        <source>Velko Carvex client %1, build %2

</source>
        <translation>Velko Carvex クライアント %1、ビルド %2

</translation>
    </message>
    <message>
        <source>* Qt %1
  (C) The Qt Company Ltd. and other contributors,
  used under the GNU Lesser General Public License version 3.

</source>
        <translation>* Qt %1
  (C) The Qt Company Ltd. および貢献者の皆様。
  GNU 劣等一般公衆利用許諾書 第3版のもとで使用しています。

</translation>
    </message>
    <message>
        <source>* zlib %1
  (C) Jean-loup Gailly and Mark Adler, under the zlib license.

</source>
        <translation>* zlib %1
  (C) Jean-loup Gailly、Mark Adler。zlib ライセンスのもとで使用しています。

</translation>
    </message>
    <message>
        <source>* Cartridge names, years and publishers: the software lists of
  Debian&apos;s mame-data package (hash/*.xml), released under CC0 1.0.</source>
        <translation>* カートリッジの名前・発売年・発売元: Debian の mame-data パッケージの
  ソフトウェアリスト (hash/*.xml)。CC0 1.0 で公開されています。</translation>
    </message>
    <message>
        <source>Velko Cartridge Driver/Dumper</source>
        <translation>Velko カートリッジ ドライバー/ダンパー</translation>
    </message>
    <message>
        <source>Velko Cartridge Dumper</source>
        <translation>Velko カートリッジ ダンパー</translation>
    </message>
</context>
<context>
    <name>TabDialog</name>
    <message>
        <source>Velko Carvex client build - </source>
        <translation>Velko Carvex クライアント ビルド - </translation>
    </message>
    <message>
        <source> (version %1)</source>
        <translation>（バージョン %1）</translation>
    </message>
    <message>
        <source>Dump</source>
        <translation>ダンプ</translation>
    </message>
    <message>
        <source>About</source>
        <translation>このソフトについて</translation>
    </message>
</context>
<context>
    <name>TabGui</name>
    <message>
        <source>SMS Rom (*.sms)</source>
        <translation>SMS ROM ファイル (*.sms)</translation>
    </message>
    <message>
        <source>SFC Rom (*.sfc *.smc)</source>
        <translation>SFC ROM ファイル (*.sfc *.smc)</translation>
    </message>
    <message>
        <source>GB Rom (*.gb);;GBC Rom (*.gbc)</source>
        <translation>GB ROM ファイル (*.gb);;GBC ROM ファイル (*.gbc)</translation>
    </message>
    <message>
        <source>GBA Rom (*.gba)</source>
        <translation>GBA ROM ファイル (*.gba)</translation>
    </message>
    <message>
        <source>MSX Rom (*.rom *.mx1 *.mx2)</source>
        <translation>MSX ROM ファイル (*.rom *.mx1 *.mx2)</translation>
    </message>
    <message>
        <source>MD Rom (*.md *.bin *.gen)</source>
        <translation>MD ROM ファイル (*.md *.bin *.gen)</translation>
    </message>
    <message>
        <source>&amp;Info</source>
        <translation>情報(&amp;I)</translation>
    </message>
    <message>
        <source>&amp;Dump</source>
        <translation>ダンプ(&amp;D)</translation>
    </message>
    <message>
        <source>&amp;Flash</source>
        <translation>フラッシュ(&amp;F)</translation>
    </message>
    <message>
        <source>&amp;Read SRAM</source>
        <translation>SRAM読み出し(&amp;R)</translation>
    </message>
    <message>
        <source>&amp;Write SRAM</source>
        <translation>SRAM書き込み(&amp;W)</translation>
    </message>
    <message>
        <source>&amp;Cancel</source>
        <translation>キャンセル(&amp;C)</translation>
    </message>
    <message>
        <source>Please select a console</source>
        <translation>ゲーム機を選択してください</translation>
    </message>
    <message>
        <source>Default is MD<byte value="xd"/>
</source>
        <translation>初期設定は MD です<byte value="xd"/>
</translation>
    </message>
    <message>
        <source>%1 KiB/s, %2 left</source>
        <translation>%1 KiB/s、残り %2</translation>
    </message>
    <message>
        <source>&gt;Operation failure.</source>
        <translation>&gt;操作に失敗しました。</translation>
    </message>
    <message>
        <source>&gt;Success!</source>
        <translation>&gt;成功しました!</translation>
    </message>
    <message>
        <source>Read ROM to...</source>
        <translation>ROM の保存先...</translation>
    </message>
    <message>
        <source>Reading data from ROM to file:</source>
        <translation>ROM からファイルへ読み出しています:</translation>
    </message>
    <message>
        <source>&gt;Saved, but the ROM size is in doubt: see above.</source>
        <translation>&gt;保存しましたが、ROM サイズが確かではありません。上をご覧ください。</translation>
    </message>
</context>
<context>
    <name>Settings</name>
    <message>
        <source>NOT USED</source>
        <translation>未使用</translation>
    </message>
    <message>
        <source>Normal</source>
        <translation>標準</translation>
    </message>
    <message>
        <source>Homebrew</source>
        <translation>自作ソフト</translation>
    </message>
    <message>
        <source>NONE</source>
        <translation>なし</translation>
    </message>
    <message>
        <source>standard (no mapper)</source>
        <translation>標準 (マッパーなし)</translation>
    </message>
    <message>
        <source>konami5 with SCC</source>
        <translation>konami5 (SCC あり)</translation>
    </message>
    <message>
        <source>konami4 without SCC</source>
        <translation>konami4 (SCC なし)</translation>
    </message>
    <message>
        <source>Game Master 2 with SRAM</source>
        <translation>Game Master 2 (SRAM あり)</translation>
    </message>
    <message>
        <source>Ascii/8kb with 8kb SRAM </source>
        <translation>Ascii/8kb (8kb SRAM あり)</translation>
    </message>
    <message>
        <source>Ascii/16kb with 2kb SRAM</source>
        <translation>Ascii/16kb (2kb SRAM あり)</translation>
    </message>
    <message>
        <source>Konami mah-jong 2</source>
        <translation>Konami 麻雀 2</translation>
    </message>
    <message>
        <source>Disk ROM (Philips/Sony)M</source>
        <translation>ディスク ROM (Philips/Sony)</translation>
    </message>
    <message>
        <source>Korean 80-in-1</source>
        <translation>韓国製 80-in-1</translation>
    </message>
    <message>
        <source>Korean 126-in-1</source>
        <translation>韓国製 126-in-1</translation>
    </message>
    <message>
        <source>HomebrewSimple</source>
        <translation>自作ソフト (シンプル)</translation>
    </message>
    <message>
        <source>HomebrewMulti</source>
        <translation>自作ソフト (マルチ)</translation>
    </message>
</context>
<context>
    <name>TabGui</name>
    <message>
        <source>The reader cannot write flash cartridges.</source>
        <translation>このリーダーはフラッシュカートリッジに書き込めません。</translation>
    </message>
    <message>
        <source>The reader cannot read a cartridge&apos;s save memory.</source>
        <translation>このリーダーはカートリッジのセーブメモリを読み出せません。</translation>
    </message>
    <message>
        <source>The reader cannot write a cartridge&apos;s save memory.</source>
        <translation>このリーダーはカートリッジのセーブメモリに書き込めません。</translation>
    </message>
    <message>
        <source>Select : </source>
        <translation>選択 : </translation>
    </message>
    <message>
        <source>The settings found for %1 were not applied: %2 is selected.</source>
        <translation>%1 で見つかった設定は適用していません。選択中のゲーム機は %2 です。</translation>
    </message>
    <message>
        <source>Identifying the cartridge...</source>
        <translation>カートリッジを識別しています...</translation>
    </message>
    <message>
        <source>Dumping %1</source>
        <translation>ダンプ中 %1</translation>
    </message>
    <message>
        <source>Canceling...</source>
        <translation>キャンセルしています...</translation>
    </message>
    <message>
        <source>%1 elapsed</source>
        <translation>経過 %1</translation>
    </message>
    <message>
        <source>, %1 KiB/s on average</source>
        <translation>、平均 %1 KiB/s</translation>
    </message>
    <message>
        <source>Canceled at %p%</source>
        <translation>%p% でキャンセルしました</translation>
    </message>
    <message>
        <source>Failed at %p%</source>
        <translation>%p% で失敗しました</translation>
    </message>
    <message>
        <source>Info canceled: the settings are left as they are.</source>
        <translation>情報の取得をキャンセルしました。設定はそのままです。</translation>
    </message>
    <message>
        <source>No reader found: connect the Carvex reader and check that its drive is mounted.</source>
        <translation>リーダーが見つかりません。Carvex リーダーを接続し、ドライブがマウントされていることを確認してください。</translation>
    </message>
    <message>
        <source>A reader on an unusual mount can be named with CARVEX_DEVICE=/path/to/mount when the program is started.</source>
        <translation>通常と異なる場所にマウントされたリーダーは、プログラムの起動時に CARVEX_DEVICE=/マウント先/パス で指定できます。</translation>
    </message>
    <message>
        <source>No reader</source>
        <translation>リーダーなし</translation>
    </message>
</context>
<context>
    <name>TabDialog</name>
    <message>
        <source>Dump running</source>
        <translation>ダンプ中</translation>
    </message>
    <message>
        <source>A dump is running. Stop it and close the window? What was read so far is not saved.</source>
        <translation>ダンプ中です。ダンプを中止してウィンドウを閉じますか? ここまで読み出した内容は保存されません。</translation>
    </message>
    <message>
        <source>&amp;Stop and Close</source>
        <translation>中止して閉じる(&amp;S)</translation>
    </message>
    <message>
        <source>&amp;Keep Dumping</source>
        <translation>ダンプを続ける(&amp;K)</translation>
    </message>
</context>
<context>
    <name>Console</name>
    <message>
        <source>&amp;Save Log...</source>
        <translation>ログを保存(&amp;S)...</translation>
    </message>
    <message>
        <source>C&amp;lear Log</source>
        <translation>ログを消去(&amp;L)</translation>
    </message>
    <message>
        <source>Save Log</source>
        <translation>ログを保存</translation>
    </message>
    <message>
        <source>Text files (*.txt)</source>
        <translation>テキストファイル (*.txt)</translation>
    </message>
    <message>
        <source>The log could not be saved to %1: %2</source>
        <translation>ログを %1 に保存できませんでした: %2</translation>
    </message>
</context>
<context>
    <name>TabGui</name>
    <message>
        <source>This dump does not verify, and one bit read wrong on dirty contacts is the likeliest cause. Dump it again, reading every chunk twice?</source>
        <translation>このダンプは照合できませんでした。汚れた端子で 1 ビット読み誤った可能性が最も高いです。すべてのチャンクを二度読みして、もう一度ダンプしますか?</translation>
    </message>
    <message>
        <source>Read twice?</source>
        <translation>二度読みしますか?</translation>
    </message>
    <message>
        <source>Dumping again, every chunk read twice.</source>
        <translation>すべてのチャンクを二度読みして、もう一度ダンプします。</translation>
    </message>
    <message>
        <source>Looking for the reader...</source>
        <translation>リーダーを探しています...</translation>
    </message>
    <message>
        <source>Canceled</source>
        <translation>キャンセルしました</translation>
    </message>
    <message>
        <source>The ROM size was not detected: choose it in the settings and press Dump again.</source>
        <translation>ROM サイズを検出できませんでした。設定で選んでから、もう一度ダンプを押してください。</translation>
    </message>
    <message>
        <source>The settings hold their first entries: the cartridge is identified before the dump.</source>
        <translation>設定が初期値のままです。ダンプの前にカートリッジを識別します。</translation>
    </message>
</context>
<context>
    <name>Settings</name>
    <message>
        <source>Read every chunk twice</source>
        <translation>すべてのチャンクを二度読みする</translation>
    </message>
    <message>
        <source>For dirty or worn contacts: every chunk is read twice and read again until two reads agree. Slower.</source>
        <translation>汚れた端子や摩耗した端子向け: すべてのチャンクを二度読み、二回の読み出しが一致するまで読み直します。時間がかかります。</translation>
    </message>
    <message>
        <source>Save a report beside the image</source>
        <translation>イメージの横にレポートを保存する</translation>
    </message>
    <message>
        <source>%1 bytes (detected)</source>
        <translation>%1 バイト (検出)</translation>
    </message>
    <message>
        <source>%1 %2 is kept as chosen by hand; the cartridge was identified as %3.</source>
        <translation>%1 は手動で選んだ %2 のままです。カートリッジは %3 と識別されました。</translation>
    </message>
</context>
<context>
    <name>TabAbout</name>
    <message>
        <source>Copyright (C) 2026 Velko
This program comes with ABSOLUTELY NO WARRANTY.</source>
        <translation>Copyright (C) 2026 Velko
このプログラムは全くの無保証です。</translation>
    </message>
    <message>
        <source>Free software under the GNU General Public License, version 3 or later.</source>
        <translation>GNU 一般公衆利用許諾書 第3版以降のもとで配布されるフリーソフトウェアです。</translation>
    </message>
</context>
<context>
    <name>TabGui</name>
    <message>
        <source>All files (*)</source>
        <translation>すべてのファイル (*)</translation>
    </message>
    <message>
        <source>Reads the reader's details, identifies the cartridge and fills in the settings it can detect.</source>
        <translation>リーダーの情報を読み、カートリッジを識別して、検出できる設定を入力します。</translation>
    </message>
    <message>
        <source>Reads the whole ROM with the settings as they stand, checks it and saves it to a file you choose.</source>
        <translation>今の設定で ROM 全体を読み、検査して、選んだファイルに保存します。</translation>
    </message>
    <message>
        <source>Saved as </source>
        <translation>保存先: </translation>
    </message>
</context>
<context>
    <name>Settings</name>
    <message>
        <source>The cartridge's mapper: how it switches its ROM banks. Info fills it in when it can tell.</source>
        <translation>カートリッジのマッパー (ROM バンクの切り替え方) です。Info で判別できれば入力されます。</translation>
    </message>
    <message>
        <source>How much ROM the cartridge holds: the dump reads this much.</source>
        <translation>カートリッジの ROM の大きさです。ダンプはこの大きさだけ読みます。</translation>
    </message>
    <message>
        <source>The kind of save memory the cartridge carries.</source>
        <translation>カートリッジのセーブメモリーの種類です。</translation>
    </message>
    <message>
        <source>How much save memory the cartridge carries.</source>
        <translation>カートリッジのセーブメモリーの大きさです。</translation>
    </message>
    <message>
        <source>The cartridges of this console have no such setting.</source>
        <translation>このゲーム機のカートリッジにはこの設定はありません。</translation>
    </message>
    <message>
        <source>A text file beside the image with everything the log says of the dump: hashes, verdict and settings.</source>
        <translation>ダンプについてログに出たすべて (ハッシュ、判定、設定) をイメージの横にテキストファイルで保存します。</translation>
    </message>
</context>
<context>
    <name>TabDialog</name>
    <message>
        <source>Dump finished</source>
        <translation>ダンプが終わりました</translation>
    </message>
    <message>
        <source>%1 is saved.</source>
        <translation>%1 を保存しました。</translation>
    </message>
    <message>
        <source>Dump failed</source>
        <translation>ダンプに失敗しました</translation>
    </message>
    <message>
        <source>The dump ended without a good image: the log says why.</source>
        <translation>正しいイメージを得られずにダンプが終わりました。理由はログにあります。</translation>
    </message>
</context>
<context>
    <name>ReaderStatus</name>
    <message>
        <source>Looking for the reader...</source>
        <translation>リーダーを探しています...</translation>
    </message>
    <message>
        <source>M&amp;ount the Reader</source>
        <translation>リーダーをマウント(&amp;O)</translation>
    </message>
    <message>
        <source>Mounts the USB drive that could be the reader, as the desktop does.</source>
        <translation>リーダーと思われる USB ドライブを、デスクトップと同じようにマウントします。</translation>
    </message>
    <message>
        <source>E&amp;ject</source>
        <translation>取り出し(&amp;J)</translation>
    </message>
    <message>
        <source>Unmounts the reader's drive and powers it off, so that it can be pulled out.</source>
        <translation>リーダーのドライブをアンマウントして電源を切り、抜けるようにします。</translation>
    </message>
    <message>
        <source>(no label)</source>
        <translation>(ラベルなし)</translation>
    </message>
    <message>
        <source>unknown</source>
        <translation>不明</translation>
    </message>
    <message>
        <source>Reader %1, firmware %2, mounted at %3</source>
        <translation>リーダー %1、ファームウェア %2、マウント先 %3</translation>
    </message>
    <message>
        <source>No reader mounted. The USB drive %1 could be the reader: mount it.</source>
        <translation>リーダーはマウントされていません。USB ドライブ %1 がリーダーかもしれません。マウントしてください。</translation>
    </message>
    <message>
        <source>No reader: connect the Carvex reader by USB; its drive is offered for mounting when it appears.</source>
        <translation>リーダーがありません。Carvex リーダーを USB で接続してください。ドライブが現れるとマウントを提案します。</translation>
    </message>
    <message>
        <source>No reader: connect the Carvex reader and mount its drive by hand (as root: mount /dev/sdX1 /mnt), or name its folder with CARVEX_DEVICE=/path/to/mount.</source>
        <translation>リーダーがありません。Carvex リーダーを接続し、ドライブを手動でマウントしてください (root で: mount /dev/sdX1 /mnt)。または CARVEX_DEVICE=/path/to/mount でフォルダーを指定してください。</translation>
    </message>
    <message>
        <source>No reader mounted. %1 USB drives could be the reader: mount the one that is.</source>
        <translation>リーダーはマウントされていません。%1 台の USB ドライブのどれかがリーダーかもしれません。リーダーのものをマウントしてください。</translation>
    </message>
    <message>
        <source>The drive is mounted at %1.</source>
        <translation>ドライブを %1 にマウントしました。</translation>
    </message>
    <message>
        <source>The reader's drive is unmounted and powered off: it can be pulled out now.</source>
        <translation>リーダーのドライブをアンマウントして電源を切りました。もう抜いてかまいません。</translation>
    </message>
    <message>
        <source>The reader's drive is unmounted; it can not be powered off, but it can be pulled out now.</source>
        <translation>リーダーのドライブをアンマウントしました。このドライブは電源を切れませんが、もう抜いてかまいません。</translation>
    </message>
    <message>
        <source>The drive could not be mounted: %1</source>
        <translation>ドライブをマウントできませんでした: %1</translation>
    </message>
    <message>
        <source>The reader's drive could not be unmounted: %1</source>
        <translation>リーダーのドライブをアンマウントできませんでした: %1</translation>
    </message>
    <message>
        <source>The reader's drive is unmounted but could not be powered off: %1</source>
        <translation>リーダーのドライブはアンマウントしましたが、電源を切れませんでした: %1</translation>
    </message>
</context>
<context>
    <name>TabGui</name>
    <message>
        <source>The cartridge&apos;s header says it holds %1.</source>
        <translation>カートリッジのヘッダーには %1 とあります。</translation>
    </message>
    <message>
        <source>The reference list of known good dumps says this cartridge holds %1.</source>
        <translation>正常なダンプの参照リストでは、このカートリッジは %1 です。</translation>
    </message>
    <message>
        <source>The cartridge database says this cartridge holds %1.</source>
        <translation>カートリッジデータベースでは、このカートリッジは %1 です。</translation>
    </message>
    <message>
        <source>The cartridge may hold more than was read. Dump it again at %1?</source>
        <translation>カートリッジには読み出した分より多くのデータがある可能性があります。%1 でもう一度ダンプしますか?</translation>
    </message>
    <message>
        <source>Dump again at the larger size?</source>
        <translation>大きいサイズでもう一度ダンプしますか?</translation>
    </message>
    <message>
        <source>The cartridge is dumped again at %1.</source>
        <translation>%1 でカートリッジをもう一度ダンプします。</translation>
    </message>
    <message>
        <source>ROM size %1, from the %2: %3</source>
        <translation>ROM サイズ %1 (%2より): %3</translation>
    </message>
    <message>
        <source>no evidence given</source>
        <translation>根拠の記載なし</translation>
    </message>
    <message>
        <source>cartridge database</source>
        <translation>カートリッジデータベース</translation>
    </message>
    <message>
        <source>header</source>
        <translation>ヘッダー</translation>
    </message>
    <message>
        <source>probe</source>
        <translation>プローブ</translation>
    </message>
    <message>
        <source>settings</source>
        <translation>設定</translation>
    </message>
    <message>
        <source>default</source>
        <translation>既定値</translation>
    </message>
</context>
</TS>
